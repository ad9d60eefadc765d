/*
 * vantorel default theme: page text editor of the live preview. Loaded only
 * by pages of a local build, after service.js. The page's text lives in its
 * "[text].html" file in the archive; the local vantorel service reads it
 * ("[LoadFile]") and writes it through /editor, every request carrying the
 * page's service token (service.js adds it). A release page shows the text
 * itself and has no editor.
 */
(function () {
  "use strict";

  var doc = document;
  var vt = window.vantorel || {};
  var service = vt.service;
  var block = doc.querySelector("[data-page-text]");
  if (!service || !block) return;
  var editor = block.querySelector("[data-text-editor]");
  if (!editor) return;

  var LOAD_MARKER = "[LoadFile]";
  // Shown when the service refuses this page's token (vantorel was started
  // again since the page was loaded): only a reload helps.
  var STALE_PAGE = "This page is out of date: reload the page to edit its text.";
  var textBody = block.querySelector("[data-text-body]");
  var tools = block.querySelector("[data-text-tools]");
  var openBtn = block.querySelector("[data-editor-open]");
  var openLabel = block.querySelector("[data-editor-open-label]");
  var note = block.querySelector("[data-editor-note]");
  var area = editor.querySelector("[data-editor-area]");
  var source = editor.querySelector("[data-editor-source]");
  var modeBtn = editor.querySelector("[data-editor-mode]");
  var blockSelect = editor.querySelector("[data-editor-block]");
  var saveBtn = editor.querySelector("[data-editor-save]");
  var cancelBtn = editor.querySelector("[data-editor-cancel]");
  var status = editor.querySelector("[data-editor-status]");
  var cmdButtons = Array.prototype.slice.call(editor.querySelectorAll("[data-editor-cmd]"));

  // The editable area is a multi-line text box to assistive technology. A
  // rich text cannot live in a <textarea>, so the role comes with the script
  // that makes the area work rather than with the markup.
  area.setAttribute("role", "textbox");
  area.setAttribute("aria-multiline", "true");
  area.setAttribute("aria-label", "Page text");

  var draftKey = "vantorel-draft:" + (service.textFile || doc.body.getAttribute("data-context") || location.pathname);
  var loaded = false;     // the file's text is known
  var savedText = "";     // the text as it is in the file
  var startText = "";     // the text when the editor was opened
  var htmlMode = false;
  var saving = false;
  var loadTimer = 0;

  /* ---- Helpers ---------------------------------------------------------- */

  function setStatus(kind, text) {
    status.className = "editor-status" + (kind ? " is-" + kind : "");
    status.textContent = text || "";
  }

  function setNote(text, kind) {
    if (!note) return;
    note.textContent = text || "";
    note.className = "text-tools-note" + (kind ? " is-" + kind : "");
  }

  function storage() {
    try { return window.localStorage; } catch (e) { return null; }
  }
  function readDraft() {
    var s = storage();
    if (!s) return null;
    try { return JSON.parse(s.getItem(draftKey) || "null"); } catch (e) { return null; }
  }
  function writeDraft(text) {
    var s = storage();
    if (!s) return;
    try { s.setItem(draftKey, JSON.stringify({ text: text, time: Date.now() })); } catch (e) { /* full */ }
  }
  function dropDraft() {
    var s = storage();
    if (s) { try { s.removeItem(draftKey); } catch (e) { /* ignore */ } }
  }

  function isOpen() { return !editor.hidden; }

  function currentText() {
    return htmlMode ? source.value : serialize(area);
  }

  vt.editorDirty = function () {
    return isOpen() && normalizeEmpty(currentText()) !== normalizeEmpty(startText);
  };

  function normalizeEmpty(html) {
    var t = doc.createElement("template");
    t.innerHTML = html;
    var hasMedia = t.content.querySelector && t.content.querySelector("img, video, audio, iframe, hr, table, svg, object, embed, canvas");
    if (!hasMedia && !(t.content.textContent || "").replace(/[\s\u00a0]+/g, "")) return "";
    return html.replace(/^\s+|\s+$/g, "");
  }

  /*
   * Turns the edited area into tidy HTML: <strong>/<em> in place of <b>/<i>,
   * no stray spans or inline styles from the browser, a line break after each
   * block so that the file reads well in a text editor.
   */
  function serialize(root) {
    var tpl = doc.createElement("template");
    tpl.innerHTML = root.innerHTML;
    var frag = tpl.content;
    var rename = { B: "strong", I: "em" };
    Array.prototype.slice.call(frag.querySelectorAll("*")).forEach(function (el) {
      if (el.tagName === "SPAN" || el.tagName === "FONT") {
        if (!el.id && !el.className) { unwrap(el); return; }
        el.removeAttribute("style");
        return;
      }
      if (rename[el.tagName]) {
        var n = doc.createElement(rename[el.tagName]);
        while (el.firstChild) n.appendChild(el.firstChild);
        Array.prototype.slice.call(el.attributes).forEach(function (a) { if (a.name !== "style") n.setAttribute(a.name, a.value); });
        el.parentNode.replaceChild(n, el);
        return;
      }
      if (el.tagName === "DIV" && !el.attributes.length) {
        // Chrome makes a <div> for a new line in some places: use a paragraph.
        var p = doc.createElement("p");
        while (el.firstChild) p.appendChild(el.firstChild);
        el.parentNode.replaceChild(p, el);
      }
    });
    var div = doc.createElement("div");
    div.appendChild(frag);
    var html = div.innerHTML;
    html = html.replace(/<(p|h[1-6]|blockquote|li)>(\s|&nbsp;)*<br>(\s|&nbsp;)*<\/\1>/g, "<$1></$1>");
    html = html.replace(/<(p|h[1-6]|blockquote)><\/\1>/g, "");
    // The browser keeps typed spaces as &nbsp; while editing; between words a plain space is enough.
    html = html.replace(/&nbsp;/g, function (m, at, all) {
      var prev = all.charAt(at - 1);
      var next = all.charAt(at + m.length);
      if (!prev || !next || /\s/.test(prev) || /[\s<&]/.test(next)) return m;
      if (prev === ">" && all.charAt(all.lastIndexOf("<", at) + 1) !== "/") return m; // start of a block
      return " ";
    });
    html = html.replace(/(<\/(p|h[1-6]|ul|ol|li|blockquote|table|pre|figure|div)>)(?!\n)/g, "$1\n");
    html = html.replace(/(<(ul|ol)>)(?!\n)/g, "$1\n");
    return normalizeEmpty(html) === "" ? "" : html.replace(/^\s+|\s+$/g, "") + "\n";
  }

  function serializeText(html) {
    var holder = doc.createElement("div");
    holder.innerHTML = html;
    return serialize(holder);
  }

  function unwrap(el) {
    var parent = el.parentNode;
    while (el.firstChild) parent.insertBefore(el.firstChild, el);
    parent.removeChild(el);
  }

  function showText(html) {
    textBody.innerHTML = html;
    openLabel.textContent = normalizeEmpty(html) ? "Edit text" : "Add a text to this page";
  }

  /* ---- Loading ---------------------------------------------------------- */

  function load() {
    window.clearTimeout(loadTimer);
    service.post("/editor", { file: service.textFile, text: LOAD_MARKER }, 10000).then(function (answer) {
      if (answer === null) {
        // vantorel is rebuilding the site: try again shortly.
        setNote("vantorel is updating the site…");
        loadTimer = window.setTimeout(load, 1500);
        return;
      }
      loaded = true;
      savedText = typeof answer.text === "string" ? answer.text : "";
      if (!isOpen()) showText(savedText);
      tools.hidden = false;
      openBtn.hidden = false;
      setNote("");
      var draft = readDraft();
      if (draft && typeof draft.text === "string" && draft.text !== savedText) {
        setNote("An unsaved draft of this text is kept: open the editor to restore it.");
      }
    }, function (err) {
      tools.hidden = false;
      openBtn.hidden = true;
      if (err && err.refused) {
        setNote(STALE_PAGE, "error");
        return;
      }
      if (err && err.failed) {
        // Busy or failing for now: say why and try again.
        setNote("vantorel cannot read this page's text: " + err.message, "error");
        loadTimer = window.setTimeout(load, 5000);
        return;
      }
      setNote("Start vantorel to see and edit the text of this page.", "muted");
      loadTimer = window.setTimeout(load, 5000);
    });
  }

  /* ---- Opening and closing ---------------------------------------------- */

  function open() {
    if (!loaded) return;
    var draft = readDraft();
    var text = savedText;
    if (draft && typeof draft.text === "string" && draft.text !== savedText) {
      text = draft.text;
      setStatus("busy", "Restored your unsaved draft from " + new Date(draft.time).toLocaleString() + ".");
    } else {
      setStatus("", "");
    }
    // What the editor makes of the file's text, so that opening and
    // closing without a change does not count as an edit.
    startText = serializeText(savedText);
    setNote("");
    setMode(false);
    area.innerHTML = text;
    source.value = text;
    editor.hidden = false;
    textBody.hidden = true;
    tools.hidden = true;
    try {
      doc.execCommand("defaultParagraphSeparator", false, "p");
      doc.execCommand("styleWithCSS", false, false);
    } catch (e) { /* older browsers */ }
    area.focus();
  }

  function close() {
    editor.hidden = true;
    textBody.hidden = false;
    tools.hidden = false;
    showText(savedText);
    openBtn.focus();
  }

  function cancel() {
    if (vt.editorDirty() && !window.confirm("Discard the changes to this text?")) return;
    dropDraft();
    setNote("");
    close();
  }

  /* ---- Saving ----------------------------------------------------------- */

  function save() {
    if (saving) return;
    var text = currentText();
    if (normalizeEmpty(text) === "") text = "";
    saving = true;
    saveBtn.disabled = true;
    setStatus("busy", "Saving…");
    service.post("/editor", { file: service.textFile, text: text }, 20000).then(function (answer) {
      saving = false;
      saveBtn.disabled = false;
      if (answer === null) {
        writeDraft(text);
        setStatus("error", "Not saved: vantorel is rebuilding the site. Wait a moment and save again.");
        return;
      }
      var written = typeof answer.text === "string" ? answer.text : "";
      if (written !== text) {
        writeDraft(text);
        setStatus("error", "Not saved: vantorel did not write this file. Your text is kept in the editor.");
        return;
      }
      savedText = written;
      startText = written;
      dropDraft();
      var when = new Date().toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
      close();
      setNote((text ? "✓ Saved at " : "✓ Text removed at ") + when + ".", "ok");
    }, function (err) {
      saving = false;
      saveBtn.disabled = false;
      writeDraft(text);
      if (err && err.refused) {
        setStatus("error", "Not saved: this page is out of date. Reload the page and save again; your text is kept as a draft.");
        return;
      }
      if (err && err.failed) {
        setStatus("error", "Not saved: " + err.message + ". Your text is kept in the editor.");
        return;
      }
      setStatus("error", "Not saved: vantorel does not answer on port " + service.port +
        ". Your text is kept here; start vantorel and save again.");
    });
  }

  /* ---- Formatting ------------------------------------------------------- */

  function setMode(html) {
    if (html === htmlMode) return;
    if (html) {
      source.value = serialize(area);
      area.hidden = true;
      source.hidden = false;
      source.focus();
      source.setSelectionRange(0, 0);
      source.scrollTop = 0;
    } else {
      area.innerHTML = source.value;
      source.hidden = true;
      area.hidden = false;
      area.focus();
    }
    htmlMode = html;
    modeBtn.setAttribute("aria-pressed", html ? "true" : "false");
    cmdButtons.forEach(function (b) {
      b.disabled = html;
      if (html) b.setAttribute("aria-pressed", "false");
    });
    blockSelect.disabled = html;
  }

  function run(cmd) {
    area.focus();
    if (cmd === "link") {
      var sel = window.getSelection();
      var url = window.prompt("Address of the link (https://…, or a page of this site):", "https://");
      if (!url || url === "https://") return;
      if (sel && sel.isCollapsed) {
        doc.execCommand("insertHTML", false, '<a href="' + url.replace(/"/g, "&quot;") + '">' +
          url.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</a>");
      } else {
        doc.execCommand("createLink", false, url);
      }
    } else {
      doc.execCommand(cmd, false, null);
    }
    syncToolbar();
  }

  function syncToolbar() {
    if (htmlMode) return;
    var value = "";
    try { value = String(doc.queryCommandValue("formatBlock") || "").toLowerCase().replace(/[<>]/g, ""); } catch (e) { value = ""; }
    blockSelect.value = ["h2", "h3", "blockquote"].indexOf(value) >= 0 ? value : "p";
    var inHeading = /^h[1-6]$/.test(value);
    cmdButtons.forEach(function (b) {
      var c = b.getAttribute("data-editor-cmd");
      if (c === "bold" || c === "italic" || c === "insertUnorderedList" || c === "insertOrderedList") {
        var on = false;
        try { on = doc.queryCommandState(c); } catch (e) { on = false; }
        if (c === "bold" && inHeading) on = false; // headings are bold by their style
        b.setAttribute("aria-pressed", on ? "true" : "false");
      }
    });
  }

  /* ---- Wiring ----------------------------------------------------------- */

  openBtn.addEventListener("click", open);
  saveBtn.addEventListener("click", save);
  cancelBtn.addEventListener("click", cancel);
  modeBtn.addEventListener("click", function () { setMode(!htmlMode); });
  cmdButtons.forEach(function (b) {
    b.addEventListener("mousedown", function (e) { e.preventDefault(); }); // keep the selection
    b.addEventListener("click", function () { run(b.getAttribute("data-editor-cmd")); });
  });
  blockSelect.addEventListener("change", function () {
    area.focus();
    doc.execCommand("formatBlock", false, "<" + blockSelect.value + ">");
    syncToolbar();
  });
  doc.addEventListener("selectionchange", function () {
    if (isOpen() && doc.activeElement === area) syncToolbar();
  });

  // Pasted text comes in plain, so that no foreign styles enter the page.
  area.addEventListener("paste", function (e) {
    var data = e.clipboardData || window.clipboardData;
    if (!data) return;
    e.preventDefault();
    var text = data.getData("text/plain") || "";
    doc.execCommand("insertText", false, text);
  });

  editor.addEventListener("keydown", function (e) {
    var mod = e.ctrlKey || e.metaKey;
    if (mod && (e.key === "s" || e.key === "S")) { e.preventDefault(); save(); }
    else if (mod && !htmlMode && (e.key === "k" || e.key === "K")) { e.preventDefault(); run("link"); }
    else if (e.key === "Escape") { e.preventDefault(); cancel(); }
  });

  window.addEventListener("beforeunload", function (e) {
    if (vt.editorDirty()) {
      writeDraft(currentText());
      e.preventDefault();
      e.returnValue = "";
    }
  });

  load();
})();
