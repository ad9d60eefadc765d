/*
 * vantorel default theme: the search page. Reads the list `searchdata` that
 * "searchdata.js" defines (loaded by a script tag just before this file) and
 * searches page texts, tags and captions while the visitor types. Letter
 * case and accents are ignored; every word typed must appear in a page.
 * A file of a project with a caption is found on its own too: its result
 * leads to the file on the project page.
 */
(function () {
  "use strict";

  var doc = document;
  var form = doc.querySelector("[data-search-form]");
  var input = doc.querySelector("[data-search-input]");
  var statusEl = doc.querySelector("[data-search-status]");
  var list = doc.querySelector("[data-search-results]");
  var tagsBox = doc.querySelector("[data-search-tags]");
  var tagList = doc.querySelector("[data-search-tag-list]");
  if (!input || !list) return;

  var MAX_RESULTS = 60;
  var SNIPPET_BEFORE = 70;
  var SNIPPET_AFTER = 150;

  var raw = typeof window.searchdata !== "undefined" && Array.isArray(window.searchdata) ? window.searchdata : null;
  // The web names of the files whose captions each page's entry holds, in the
  // same order, from "searchfiles.js"; without it results name no file.
  var fileNames = typeof window.searchfiles === "object" && window.searchfiles !== null ? window.searchfiles : {};
  if (!raw) {
    statusEl.textContent = "The search data of this site could not be loaded.";
    input.disabled = true;
    return;
  }

  /* ---- Text folding: lower case, no accents, with a map back -------------- */

  var markRe;
  try { markRe = new RegExp("\\p{M}", "gu"); } catch (e) { markRe = /[\u0300-\u036f\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f]/g; }
  var special = { "ß": "ss", "æ": "ae", "œ": "oe", "ø": "o", "ł": "l", "đ": "d", "ð": "d", "þ": "th", "ı": "i", "’": "'", "‘": "'" };

  // Returns the folded text and, for every folded character, the range of
  // the original text it came from.
  function fold(str) {
    var out = "";
    var from = [];
    var to = [];
    for (var i = 0; i < str.length;) {
      var cp = str.codePointAt(i);
      var n = cp > 0xffff ? 2 : 1;
      var ch = str.substr(i, n);
      var f = ch.normalize ? ch.normalize("NFD").replace(markRe, "").toLowerCase() : ch.toLowerCase();
      if (special[f]) f = special[f];
      for (var k = 0; k < f.length; k++) { out += f.charAt(k); from.push(i); to.push(i + n); }
      i += n;
    }
    return { s: out, from: from, to: to };
  }

  function foldPlain(str) { return fold(str).s; }

  var decoder = doc.createElement("textarea");
  function decode(s) {
    if (typeof s !== "string") return "";
    if (s.indexOf("&") < 0) return s;
    decoder.innerHTML = s; // a textarea decodes entities and never runs markup
    return decoder.value;
  }

  function clean(s) { return decode(s).replace(/\s+/g, " ").trim(); }

  /* ---- The pages -------------------------------------------------------- */

  var siteName = (doc.querySelector(".brand") || {}).textContent || "";
  siteName = siteName.trim();

  function stemOf(webName) { return webName.slice(0, webName.lastIndexOf(".")); }

  // The address of file `names[i]` of the project page at `href`. The page
  // names a file by its web name without the extension, and gives a name
  // that several files share to the first of them with a caption (site.js).
  // Files found here have captions: when another one of the page shares the
  // name, when nothing is left of it, or when it is the id of an element of
  // the theme (the same on every page), the link leads to the page alone.
  function fileHref(href, names, i) {
    var stem = stemOf(names[i]);
    var el = stem ? doc.getElementById(stem) : null;
    var shared = names.some(function (other, k) { return k !== i && stemOf(other) === stem; });
    if (!stem || shared || (el && !(el.closest && el.closest("[data-page-text]")))) return href;
    return href + "#" + stem;
  }

  var pages = [];
  raw.forEach(function (entry) {
    var context = clean(entry.context || "");
    var href = typeof entry.href === "string" ? entry.href : "";
    var parts = context ? context.split(" / ") : [];
    var title;
    var path;
    if (href === "../index.html") { title = siteName || "Home"; path = "Home page"; }
    else if (parts.length >= 2) { title = parts.slice(1).join(" / "); path = parts[0]; }
    else if (parts.length === 1) { title = parts[0]; path = "Section"; }
    else { title = href.replace(/\/index\.html$/, "").split("/").pop().replace(/_/g, " ") || href; path = href; }
    var text = clean((Array.isArray(entry.text) ? entry.text : []).join(" "));
    var tags = (Array.isArray(entry.tags) ? entry.tags : []).map(clean).filter(Boolean);
    var rawCaptions = Array.isArray(entry.captions) ? entry.captions : [];
    var captions = rawCaptions.map(clean).filter(Boolean);
    pages.push({
      order: pages.length,
      href: href,
      title: title,
      path: path,
      fTitle: fold(title),
      fContext: foldPlain(context),
      text: text,
      fText: fold(text),
      tags: tags,
      fTags: tags.map(foldPlain),
      captions: captions,
      fCaptions: captions.map(fold)
    });
    // The files of a project page, named in "searchfiles.js" beside their captions.
    if (parts.length < 2 || href === "../index.html" || !href) return;
    var files = Array.isArray(fileNames[href]) ? fileNames[href] : [];
    // A text file that names no other file ("notes.txt") has no extension
    // left and is not one of them.
    var names = rawCaptions.map(function (caption, i) {
      var name = typeof files[i] === "string" ? files[i] : "";
      return name.lastIndexOf(".") >= 0 && clean(caption) ? name : "";
    });
    rawCaptions.forEach(function (caption, i) {
      var name = names[i];
      var text = clean(caption);
      if (!name) return;
      pages.push({
        order: pages.length,
        href: fileHref(href, names, i),
        title: name,
        path: context,
        fTitle: fold(name),
        fContext: foldPlain(context),
        text: text,
        fText: fold(text),
        tags: [],
        fTags: [],
        captions: [],
        fCaptions: [],
        file: true
      });
    });
  });
  var pageCount = pages.filter(function (p) { return !p.file; }).length;

  /* ---- Matching --------------------------------------------------------- */

  function terms(query) {
    var seen = {};
    return foldPlain(query).split(/[\s,;]+/).map(function (t) { return t.replace(/^[#"'“”«»]+|["'“”«»]+$/g, ""); })
      .filter(function (t) { if (!t || seen[t]) return false; seen[t] = true; return true; });
  }

  function count(hay, needle) {
    var c = 0;
    for (var i = hay.indexOf(needle); i >= 0 && c < 20; i = hay.indexOf(needle, i + needle.length)) c++;
    return c;
  }

  function score(page, ts, phrase) {
    var total = 0;
    for (var i = 0; i < ts.length; i++) {
      var t = ts[i];
      var s = 0;
      if (page.fTitle.s.indexOf(t) >= 0) s += 12;
      else if (page.fContext.indexOf(t) >= 0) s += 6;
      for (var k = 0; k < page.fTags.length; k++) {
        if (page.fTags[k] === t) s += 10;
        else if (page.fTags[k].indexOf(t) >= 0) s += 5;
      }
      var inText = count(page.fText.s, t);
      s += Math.min(8, inText * 2);
      // A file's text is its caption: it counts a little more there than
      // the caption does for the project, so that the file comes first.
      if (page.file && inText) s += 2;
      for (var c = 0; c < page.fCaptions.length; c++) if (page.fCaptions[c].s.indexOf(t) >= 0) s += 3;
      if (!s) return 0; // every word must appear somewhere
      total += s;
    }
    if (ts.length > 1 && phrase && (page.fText.s.indexOf(phrase) >= 0 || page.fTitle.s.indexOf(phrase) >= 0)) total += 10;
    return total;
  }

  // Ranges of the original text where any of the words stands, merged.
  function ranges(folded, ts, lo, hi) {
    var found = [];
    ts.forEach(function (t) {
      for (var i = folded.s.indexOf(t, lo); i >= 0 && i + t.length <= hi; i = folded.s.indexOf(t, i + t.length)) {
        found.push([folded.from[i], folded.to[i + t.length - 1]]);
      }
    });
    found.sort(function (a, b) { return a[0] - b[0] || b[1] - a[1]; });
    var merged = [];
    found.forEach(function (r) {
      var last = merged[merged.length - 1];
      if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
      else merged.push([r[0], r[1]]);
    });
    return merged;
  }

  // Appends `text[start, end)` to `el` with the matches marked.
  function appendMarked(el, text, folded, ts, start, end) {
    var lo = 0;
    while (lo < folded.from.length && folded.from[lo] < start) lo++;
    var hi = lo;
    while (hi < folded.from.length && folded.to[hi] <= end) hi++;
    var pos = start;
    ranges(folded, ts, lo, hi).forEach(function (r) {
      if (r[0] > pos) el.appendChild(doc.createTextNode(text.slice(pos, r[0])));
      var m = doc.createElement("mark");
      m.textContent = text.slice(Math.max(r[0], pos), r[1]);
      el.appendChild(m);
      pos = r[1];
    });
    if (pos < end) el.appendChild(doc.createTextNode(text.slice(pos, end)));
  }

  // A piece of text around the first match, cut at word limits.
  function snippet(text, folded, ts) {
    var first = -1;
    ts.forEach(function (t) {
      var i = folded.s.indexOf(t);
      if (i >= 0 && (first < 0 || i < first)) first = i;
    });
    if (first < 0) return null;
    var at = folded.from[first];
    var start = Math.max(0, at - SNIPPET_BEFORE);
    var end = Math.min(text.length, at + SNIPPET_AFTER);
    if (start > 0) { var sp = text.indexOf(" ", start); if (sp >= 0 && sp < at) start = sp + 1; }
    if (end < text.length) { var ep = text.lastIndexOf(" ", end); if (ep > at) end = ep; }
    return { start: start, end: end };
  }

  function snippetLine(kind, text, folded, ts) {
    var cut = snippet(text, folded, ts);
    if (!cut) return null;
    var p = doc.createElement("p");
    p.className = "search-snippet";
    var k = doc.createElement("span");
    k.className = "search-snippet-kind";
    k.textContent = kind;
    p.appendChild(k);
    if (cut.start > 0) p.appendChild(doc.createTextNode("… "));
    appendMarked(p, text, folded, ts, cut.start, cut.end);
    if (cut.end < text.length) p.appendChild(doc.createTextNode(" …"));
    return p;
  }

  /* ---- Showing ---------------------------------------------------------- */

  function render(query) {
    var ts = terms(query);
    list.innerHTML = "";
    if (tagsBox) tagsBox.hidden = ts.length > 0 || !tagList.children.length;
    if (!ts.length) {
      statusEl.textContent = pageCount ? "Type to search " + pageCount + " page" + (pageCount === 1 ? "" : "s") + "." : "This site has no searchable text yet.";
      return;
    }
    var phrase = ts.join(" ");
    var hits = [];
    pages.forEach(function (p) {
      var s = score(p, ts, phrase);
      if (s) hits.push({ page: p, score: s });
    });
    hits.sort(function (a, b) { return b.score - a.score || a.page.order - b.page.order; });

    var shown = query.trim();
    if (!hits.length) {
      statusEl.textContent = "Nothing found for “" + shown + "”. Try fewer or shorter words.";
      return;
    }
    statusEl.textContent = hits.length + (hits.length === 1 ? " result" : " results") + " found for “" + shown + "”" +
      (hits.length > MAX_RESULTS ? " (the first " + MAX_RESULTS + " are shown)." : ".");

    var frag = doc.createDocumentFragment();
    hits.slice(0, MAX_RESULTS).forEach(function (hit) {
      var p = hit.page;
      var li = doc.createElement("li");
      li.className = p.file ? "search-result search-result-file" : "search-result";
      var a = doc.createElement("a");
      a.className = "search-result-link";
      a.href = p.href;
      appendMarked(a, p.title, p.fTitle, ts, 0, p.title.length);
      li.appendChild(a);
      var path = doc.createElement("span");
      path.className = "search-result-path";
      path.textContent = p.path;
      li.appendChild(path);

      var lines = 0;
      var textLine = snippetLine(p.file ? "Caption" : "Text", p.text, p.fText, ts);
      if (textLine) { li.appendChild(textLine); lines++; }
      for (var c = 0; c < p.captions.length && lines < 2; c++) {
        var capLine = snippetLine("Caption", p.captions[c], p.fCaptions[c], ts);
        if (capLine) { li.appendChild(capLine); lines++; }
      }
      if (!lines && p.text) {
        var lead = doc.createElement("p");
        lead.className = "search-snippet";
        lead.textContent = p.text.length > 200 ? p.text.slice(0, p.text.lastIndexOf(" ", 200)) + " …" : p.text;
        li.appendChild(lead);
      }
      if (p.tags.length) {
        var ul = doc.createElement("ul");
        ul.className = "search-result-tags";
        ul.setAttribute("aria-label", "Tags");
        p.tags.forEach(function (tag, i) {
          var t = doc.createElement("li");
          t.className = "tag";
          t.appendChild(doc.createTextNode("#"));
          var ft = fold(tag);
          appendMarked(t, tag, ft, ts, 0, tag.length);
          if (p.fTags[i] && ts.some(function (x) { return p.fTags[i].indexOf(x) >= 0; })) t.classList.add("is-match");
          ul.appendChild(t);
        });
        li.appendChild(ul);
      }
      frag.appendChild(li);
    });
    list.appendChild(frag);
  }

  /* Tags of the whole site, most used first: a click searches for one. */
  function buildTagCloud() {
    if (!tagsBox || !tagList) return;
    var counts = {};
    var labels = {};
    pages.forEach(function (p) {
      p.tags.forEach(function (t, i) {
        var k = p.fTags[i];
        counts[k] = (counts[k] || 0) + 1;
        if (!labels[k]) labels[k] = t;
      });
    });
    Object.keys(counts).sort(function (a, b) { return counts[b] - counts[a] || (a < b ? -1 : 1); }).slice(0, 80).forEach(function (k) {
      var li = doc.createElement("li");
      var b = doc.createElement("button");
      b.type = "button";
      b.textContent = "#" + labels[k] + (counts[k] > 1 ? " (" + counts[k] + ")" : "");
      b.addEventListener("click", function () {
        input.value = labels[k];
        update(true);
        input.focus();
      });
      li.appendChild(b);
      tagList.appendChild(li);
    });
  }

  /* ---- Input ------------------------------------------------------------ */

  function readQuery() {
    var m = /[?&]q=([^&#]*)/.exec(window.location.search || "");
    if (!m) return "";
    try { return decodeURIComponent(m[1].replace(/\+/g, " ")); } catch (e) { return ""; }
  }

  function keepQuery(q) {
    if (!window.history || !history.replaceState) return;
    try {
      var url = window.location.pathname + (q ? "?q=" + encodeURIComponent(q).replace(/%20/g, "+") : "");
      history.replaceState(null, "", url);
    } catch (e) { /* some browsers refuse this for pages opened from disk */ }
  }

  var timer = 0;
  function update(now) {
    window.clearTimeout(timer);
    var run = function () { render(input.value); keepQuery(input.value.trim()); };
    if (now) run(); else timer = window.setTimeout(run, 120);
  }

  input.addEventListener("input", function () { update(false); });
  if (form) form.addEventListener("submit", function (e) { e.preventDefault(); update(true); });
  input.addEventListener("keydown", function (e) {
    if (e.key === "ArrowDown") {
      var first = list.querySelector("a");
      if (first) { e.preventDefault(); first.focus(); }
    } else if (e.key === "Escape" && input.value) {
      input.value = "";
      update(true);
    }
  });
  list.addEventListener("keydown", function (e) {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    var links = Array.prototype.slice.call(list.querySelectorAll("a.search-result-link"));
    var i = links.indexOf(doc.activeElement);
    if (i < 0) return;
    e.preventDefault();
    if (e.key === "ArrowDown" && i < links.length - 1) links[i + 1].focus();
    else if (e.key === "ArrowUp") (i > 0 ? links[i - 1] : input).focus();
  });

  buildTagCloud();
  input.value = readQuery();
  update(true);
  input.focus();
})();
