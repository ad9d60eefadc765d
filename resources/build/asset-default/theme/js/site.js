/*
 * vantorel default theme: page behaviour shared by every page.
 * Menu toggle, navigation marks, previous/next project, the picture viewer
 * (lightbox), audio waveforms, and, on pages of a local build, the loading of
 * the live-preview scripts (service.js, editor.js).
 * Plain script, no modules: pages are opened from disk (file://).
 */
(function () {
  "use strict";

  var doc = document;
  var body = doc.body;
  var thisScript = doc.currentScript;

  function $(sel, root) { return (root || doc).querySelector(sel); }
  function $$(sel, root) { return Array.prototype.slice.call((root || doc).querySelectorAll(sel)); }
  function textOf(html) {
    var t = doc.createElement("template");
    t.innerHTML = html || "";
    return (t.content.textContent || "").replace(/\s+/g, " ").trim();
  }
  function scriptBase() {
    var src = thisScript && thisScript.src ? thisScript.src : "";
    return src ? src.replace(/[^\/]*$/, "") : "";
  }

  /* ---- Menu toggle ------------------------------------------------------ */

  var toggle = $(".nav-toggle");
  var siteNav = $("#site-nav");
  if (toggle && siteNav) {
    toggle.addEventListener("click", function () {
      var open = toggle.getAttribute("aria-expanded") !== "true";
      toggle.setAttribute("aria-expanded", open ? "true" : "false");
      siteNav.classList.toggle("is-open", open);
    });
    doc.addEventListener("keydown", function (e) {
      if (e.key === "Escape" && siteNav.classList.contains("is-open")) {
        toggle.setAttribute("aria-expanded", "false");
        siteNav.classList.remove("is-open");
        toggle.focus();
      }
    });
  }

  /* Header shadow or background once the page scrolls (used by layouts). */
  var header = $(".site-header");
  if (header) {
    var onScroll = function () { header.classList.toggle("is-scrolled", window.scrollY > 24); };
    window.addEventListener("scroll", onScroll, { passive: true });
    onScroll();
  }

  /* ---- Navigation marks -------------------------------------------------- */

  $$(".site-nav a.selected, .home-index a.selected").forEach(function (a) { a.setAttribute("aria-current", "true"); });
  $$(".sidenav a.selected").forEach(function (a) { a.setAttribute("aria-current", "page"); });
  if ($(".page-search")) {
    $$("[data-nav-search]").forEach(function (a) { a.classList.add("selected"); a.setAttribute("aria-current", "page"); });
  }

  /* The home page is called after the site, not "HOME". */
  var brand = $(".brand");
  if (body.classList.contains("home") && brand) {
    var siteName = brand.textContent.trim();
    if (siteName) {
      doc.title = siteName;
      var homeTitle = $(".home-page h1");
      if (homeTitle) homeTitle.textContent = siteName;
    }
  }

  /* Alternative texts come from caption titles, which may hold markup. */
  $$("img[data-strip-alt]").forEach(function (img) {
    var alt = img.getAttribute("alt") || "";
    if (alt.indexOf("<") >= 0 || alt.indexOf("&") >= 0) img.setAttribute("alt", textOf(alt));
  });
  $$("video[data-caption], audio[data-caption]").forEach(function (m) {
    var label = textOf(m.getAttribute("data-caption"));
    if (label) m.setAttribute("aria-label", label);
  });

  /* ---- Project page: section link and previous/next project -------------- */

  var sidenav = $(".sidenav");
  var sectionLink = $("[data-section-link]");
  var sideTitle = $(".sidenav-title");
  if (sectionLink && sideTitle && sideTitle.textContent.trim()) {
    sectionLink.textContent = sideTitle.textContent.trim();
  }
  if (sideTitle && $(".page-project") && !sideTitle.querySelector("a")) {
    var titleLink = doc.createElement("a");
    titleLink.href = "../index.html";
    titleLink.textContent = sideTitle.textContent;
    sideTitle.textContent = "";
    sideTitle.appendChild(titleLink);
  }
  /* On narrow screens the project list is one row that scrolls sideways. The
     side that has more to show fades out ("data-more"), and the current
     project is scrolled into the row's view. */
  $$(".sidenav-list").forEach(function (list) {
    function mark() {
      var rest = list.scrollWidth - list.clientWidth;
      var start = rest > 1 && list.scrollLeft > 1;
      var end = rest > 1 && rest - list.scrollLeft > 1;
      if (start || end) list.setAttribute("data-more", start && end ? "both" : start ? "start" : "end");
      else list.removeAttribute("data-more");
    }
    var current = $("a.selected", list);
    if (current && list.scrollWidth > list.clientWidth) {
      var box = list.getBoundingClientRect();
      var item = current.getBoundingClientRect();
      list.scrollLeft += item.left - box.left - (box.width - item.width) / 2;
    }
    list.addEventListener("scroll", mark, { passive: true });
    window.addEventListener("resize", mark);
    mark();
  });

  var pager = $("[data-pager]");
  if (pager && sidenav) {
    var links = $$(".sidenav-list a", sidenav);
    var current = -1;
    links.forEach(function (a, i) { if (a.classList.contains("selected") && current < 0) current = i; });
    if (current >= 0 && links.length > 1) {
      var makeLink = function (a, kind, label) {
        var el = doc.createElement("a");
        el.href = a.getAttribute("href");
        el.className = "pager-" + kind;
        el.rel = kind === "next" ? "next" : "prev";
        var s = doc.createElement("span");
        s.textContent = label;
        var t = doc.createElement("strong");
        t.textContent = a.textContent.trim();
        el.appendChild(s);
        el.appendChild(t);
        return el;
      };
      if (current > 0) pager.appendChild(makeLink(links[current - 1], "prev", "← Previous"));
      if (current < links.length - 1) pager.appendChild(makeLink(links[current + 1], "next", "Next →"));
      pager.hidden = false;
    }
  }

  /* ---- Home video: no motion for visitors who asked for less ------------- */

  var reduceMotion = window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  if (reduceMotion) {
    $$(".home-figure-video video[autoplay]").forEach(function (v) {
      v.removeAttribute("autoplay");
      try { v.pause(); } catch (e) { /* not started */ }
    });
  }

  /* Only one player sounds at a time. */
  doc.addEventListener("play", function (e) {
    $$("audio, video").forEach(function (m) {
      if (m !== e.target && !m.paused && !m.muted) m.pause();
    });
  }, true);

  /* ---- Audio: waveform progress and seeking ------------------------------ */

  $$("[data-audio-player]").forEach(function (player) {
    var audio = $("audio", player);
    var wave = $("[data-waveform]", player);
    var bar = $("[data-wave-progress]", player);
    if (!audio || !wave || !bar) return;
    wave.setAttribute("data-seekable", "");
    wave.setAttribute("aria-hidden", "true");
    var frame = 0;
    function paint() {
      var d = audio.duration;
      var p = d && isFinite(d) ? Math.min(1, audio.currentTime / d) : 0;
      bar.style.setProperty("--progress", (p * 100).toFixed(3) + "%");
      wave.classList.toggle("has-progress", p > 0);
    }
    function loop() { paint(); frame = audio.paused ? 0 : window.requestAnimationFrame(loop); }
    audio.addEventListener("play", function () { if (!frame) frame = window.requestAnimationFrame(loop); });
    ["pause", "seeked", "timeupdate", "ended", "loadedmetadata"].forEach(function (ev) { audio.addEventListener(ev, paint); });
    wave.addEventListener("click", function (e) {
      var r = wave.getBoundingClientRect();
      var f = Math.max(0, Math.min(1, (e.clientX - r.left) / r.width));
      var seek = function () {
        if (audio.duration && isFinite(audio.duration)) audio.currentTime = f * audio.duration;
        paint();
      };
      if (audio.readyState >= 1) seek();
      else { audio.addEventListener("loadedmetadata", seek, { once: true }); audio.load(); }
      if (audio.paused) { var p = audio.play(); if (p && p.catch) p.catch(function () {}); }
    });
  });

  /* ---- An address for every file of a project page ----------------------- */

  // Each picture, video, sound and document of a project page has an address
  // of its own: the page's address with a fragment made from the published
  // file's name without its extension ("image/gallery/forum.jpg" gives
  // "#forum"). Published names hold only lower-case ASCII letters, digits,
  // dots and underscores, so a fragment needs no escaping and stays the same
  // from build to build. When files share a name, the first one with a
  // caption in page order (pictures, videos, sounds, documents) keeps it, or
  // the first one if none has a caption: the search page finds files by
  // their captions and links to them by the name alone (search.js). The
  // others, a file with no name left, and one named like an element of the
  // theme ("main", "top") get the extension after a "-" ("forum-gif"),
  // which no published name holds, and after that a number if need be.

  function nameParts(ref) {
    var name = (ref || "").split(/[?#]/)[0].split("/").pop();
    try { name = decodeURIComponent(name); } catch (e) { /* kept as written */ }
    var dot = name.lastIndexOf(".");
    return dot < 0 ? { stem: name, ext: "" } : { stem: name.slice(0, dot), ext: name.slice(dot + 1) };
  }

  function own(map, key) { return Object.prototype.hasOwnProperty.call(map, key); }

  // fragment -> { kind, holder, focus, captioned, index (pictures) }
  var fileTargets = {};
  var isProject = !!$(".page-project");

  function takenFragment(f) {
    if (!f || own(fileTargets, f)) return true;
    // Ids of the page text do not count: it may arrive after this script.
    var el = doc.getElementById(f);
    return !!el && !(el.closest && el.closest("[data-page-text]"));
  }

  function hasCaption(holder) {
    return $$(".caption-title, .caption-desc, .doc-title, .doc-desc", holder).some(function (el) {
      return el.textContent.trim() !== "";
    });
  }

  if (isProject) {
    var files = [];
    var addFile = function (kind, ref, holder, focus, index) {
      if (!ref || !holder || !focus) return;
      files.push({ kind: kind, ref: ref, holder: holder, focus: focus, captioned: hasCaption(holder), index: index });
    };
    $$(".gallery .gallery-link").forEach(function (a, i) {
      addFile("picture", a.getAttribute("href"), a.closest(".gallery-item, .feature"), a, i);
    });
    $$(".videos .video-item").forEach(function (fig) {
      var video = $("video", fig);
      var source = video ? $("source[src]", video) : null;
      addFile("video", source ? source.getAttribute("src") : video && video.getAttribute("src"), fig, video);
    });
    $$(".audios .audio-item").forEach(function (li) {
      var audio = $("audio", li);
      addFile("audio", audio && audio.getAttribute("src"), li, audio);
    });
    $$(".documents .doc-item").forEach(function (li) {
      var link = $(".doc-link", li);
      addFile("document", link && link.getAttribute("href"), li, link);
    });
    var giveFragment = function (file) {
      var parts = nameParts(file.ref);
      var f = parts.stem;
      if (takenFragment(f)) {
        var base = parts.stem + (parts.ext ? "-" + parts.ext : "");
        f = base;
        for (var n = 2; takenFragment(f); n++) f = base + "-" + n;
      }
      file.fragment = f;
      fileTargets[f] = file;
    };
    files.filter(function (file) { return file.captioned; }).forEach(giveFragment);
    files.filter(function (file) { return !file.captioned; }).forEach(giveFragment);
  }

  // The fragment of the picture that gallery link `a` opens.
  function pictureFragment(a) {
    for (var f in fileTargets) {
      if (own(fileTargets, f) && fileTargets[f].focus === a) return f;
    }
    return "";
  }

  function currentFragment() {
    var h = window.location.hash.slice(1);
    try { return decodeURIComponent(h); } catch (e) { return h; }
  }

  function targetOfAddress() {
    var f = currentFragment();
    return f && own(fileTargets, f) ? fileTargets[f] : null;
  }

  /* ---- Picture viewer ---------------------------------------------------- */

  var galleryLinks = $$(".gallery .gallery-link");
  var viewer = galleryLinks.length ? setupLightbox(galleryLinks) : null;

  function setupLightbox(links) {
    var items = links.map(function (a, i) {
      var holder = a.closest(".gallery-item, .feature") || a.parentNode;
      var caption = a.getAttribute("data-caption");
      if (caption === null) {
        var fc = $(".caption", holder);
        var t = fc ? $(".caption-title", fc) : null;
        var d = fc ? $(".caption-desc", fc) : null;
        caption = [t ? t.innerHTML : "", d ? d.innerHTML : ""].filter(function (x) { return x.trim(); }).join("<br>");
      }
      var src = $(".source-path", holder);
      var img = $("img", a);
      // The viewer offers the same files as the page: the WebP copies of the
      // <source>, else the JPEG/PNG files of the <img> (the largest is the
      // gallery picture the link leads to).
      var source = $("picture source", a);
      var alt = img ? img.getAttribute("alt") || "" : "";
      if (links.length > 1) {
        a.setAttribute("aria-label", (alt ? alt + " – " : "") + "open picture " + (i + 1) + " of " + links.length);
      } else if (!alt) {
        a.setAttribute("aria-label", "Open the picture");
      }
      return {
        link: a,
        fragment: pictureFragment(a),
        href: a.getAttribute("href"),
        width: parseInt(a.getAttribute("data-width"), 10) || 0,
        height: parseInt(a.getAttribute("data-height"), 10) || 0,
        caption: caption || "",
        source: src ? src.textContent.trim() : "",
        alt: alt,
        srcset: source ? source.getAttribute("srcset") || "" : "",
        type: source ? source.getAttribute("type") || "" : "",
        fallback: img ? img.getAttribute("srcset") || "" : ""
      };
    });

    var svg = function (d) {
      return '<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true" focusable="false"><path d="' + d +
        '" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>';
    };
    var box = doc.createElement("dialog");
    box.className = "lightbox";
    box.setAttribute("aria-label", "Picture viewer");
    box.innerHTML =
      '<div class="lb-top"><span class="lb-counter"></span>' +
      '<button class="lb-btn lb-close" type="button" aria-label="Close (Escape)">' + svg("M6 6l12 12M18 6L6 18") + "</button></div>" +
      '<div class="lb-stage">' +
      '<button class="lb-btn lb-prev" type="button" aria-label="Previous picture">' + svg("M15 5l-7 7 7 7") + "</button>" +
      '<picture><source class="lb-source"><img class="lb-img" alt="" decoding="async"></picture>' +
      '<button class="lb-btn lb-next" type="button" aria-label="Next picture">' + svg("M9 5l7 7-7 7") + "</button>" +
      "</div>" +
      '<div class="lb-caption" aria-live="polite"></div>';
    body.appendChild(box);
    if (typeof box.showModal !== "function") {
      // Very old browsers: behave like a fixed layer.
      box.setAttribute("role", "dialog");
      box.setAttribute("aria-modal", "true");
      box.hidden = true;
    }

    var img = $(".lb-img", box);
    var imgSource = $(".lb-source", box);
    var counter = $(".lb-counter", box);
    var captionBox = $(".lb-caption", box);
    var prevBtn = $(".lb-prev", box);
    var nextBtn = $(".lb-next", box);
    var closeBtn = $(".lb-close", box);
    var stage = $(".lb-stage", box);
    var index = 0;
    var single = items.length < 2;
    prevBtn.hidden = nextBtn.hidden = single;
    counter.hidden = single;

    // The width the picture of `it` is drawn at: it fits the stage whole and
    // is never enlarged past the gallery picture's own size.
    function drawnWidth(it) {
      var cs = window.getComputedStyle(stage);
      var w = stage.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      var h = stage.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom);
      if (it.width && it.height) w = Math.min(w, h * it.width / it.height, it.width);
      return Math.max(1, Math.ceil(w));
    }

    // Points a <source> and its <img> at the files of `it`, sized for the
    // stage, so that the browser fetches the smallest file that covers the
    // screen's pixels.
    function fill(source, pic, it) {
      var sizes = drawnWidth(it) + "px";
      if (it.srcset) {
        source.type = it.type;
        source.srcset = it.srcset;
        source.sizes = sizes;
      } else {
        source.removeAttribute("srcset");
      }
      if (it.fallback) {
        pic.sizes = sizes;
        pic.srcset = it.fallback;
      } else {
        pic.removeAttribute("srcset");
      }
      pic.src = it.href;
    }

    // The neighbours load ahead in a detached <picture>, which picks the same
    // file as the viewer will.
    function preload(i) {
      if (i < 0 || i >= items.length) return;
      var picture = doc.createElement("picture");
      var source = doc.createElement("source");
      var p = doc.createElement("img");
      picture.appendChild(source);
      picture.appendChild(p);
      p.decoding = "async";
      fill(source, p, items[i]);
    }

    var shown = 0;

    function show(i) {
      index = (i + items.length) % items.length;
      var it = items[index];
      img.classList.add("is-loading");
      img.style.transform = "";
      if (it.width && it.height) { img.width = it.width; img.height = it.height; }
      else { img.removeAttribute("width"); img.removeAttribute("height"); }
      img.alt = textOf(it.alt);
      var mine = ++shown;
      img.onload = function () { if (mine === shown) img.classList.remove("is-loading"); };
      img.onerror = img.onload;
      // The caption first: its height sets the picture's area, which the
      // size of the file asked for depends on.
      counter.textContent = (index + 1) + " / " + items.length;
      captionBox.innerHTML = it.caption;
      if (it.source) {
        var code = doc.createElement("code");
        code.className = "source-path";
        code.textContent = it.source;
        captionBox.appendChild(code);
      }
      fill(imgSource, img, it);
      // A file already shown is complete once the browser has picked it.
      window.requestAnimationFrame(function () {
        if (mine === shown && img.complete && img.naturalWidth) img.classList.remove("is-loading");
      });
      preload(index + 1);
      preload(index - 1);
    }

    /* The address names the picture shown. Opening the viewer from the page
       adds one history entry, so that Back closes it; moving to another
       picture replaces the entry's address, so that no entries pile up.
       Closing goes back past the entries the viewer stands on, or, when the
       page was opened at a picture's address, takes the fragment off the
       address in place. `depth` counts the entries of the viewer above the
       page's own; each entry that names a picture keeps its count in its
       state ({ viewer: depth }), for Back, Forward and reloads. `quiet` is
       set while the viewer closes because the address changed, when history
       is left alone. */
    var depth = 0;
    var quiet = false;

    function isOpen() { return typeof box.showModal === "function" ? box.open : !box.hidden; }

    // The count kept by the current entry; -1 for an entry the viewer has
    // not seen yet.
    function entryDepth() {
      var state = window.history.state;
      return state && typeof state === "object" && typeof state.viewer === "number" ? state.viewer : -1;
    }

    function keepDepth() {
      try { history.replaceState({ viewer: depth }, ""); } catch (e) { /* see setAddress */ }
    }

    // Some browsers refuse history changes on pages opened from disk; the
    // viewer then works without addresses.
    function setAddress(push) {
      var f = items[index].fragment;
      if (!f || !window.history || !history.replaceState) return;
      try {
        if (push) {
          history.pushState({ viewer: 1 }, "", "#" + f);
          depth = 1;
        } else {
          history.replaceState({ viewer: depth }, "", "#" + f);
        }
      } catch (e) { /* see above */ }
    }

    function clearAddress() {
      if (!targetOfAddress()) return;
      try {
        history.replaceState(null, "", window.location.pathname + window.location.search);
      } catch (e) { /* see setAddress */ }
    }

    // Shows picture `i` and names it in the address.
    function go(i) {
      show(i);
      setAddress(false);
    }

    // Opens the viewer; `fromPage` when the visitor opened it from the page,
    // not by an address.
    function open(i, fromPage) {
      doc.documentElement.classList.add("lb-open");
      if (typeof box.showModal === "function") box.showModal();
      else { box.hidden = false; box.setAttribute("open", ""); }
      show(i);
      if (fromPage) setAddress(true);
      (single ? closeBtn : nextBtn).focus();
    }

    function close() {
      if (typeof box.showModal === "function") { if (box.open) box.close(); }
      else { box.hidden = true; box.removeAttribute("open"); afterClose(); }
    }

    // Brings the viewer in line with the address: picture `i` (-1: none).
    // `atLoad` when the page has just loaded.
    function follow(i, atLoad) {
      if (i < 0) {
        if (isOpen()) { depth = 0; quiet = true; close(); }
        return;
      }
      var mine = entryDepth();
      if (mine >= 0) {
        depth = mine;
      } else if (atLoad) {
        // The page was opened at the picture's address: its own entry.
        depth = 0;
        keepDepth();
      } else {
        // An entry made by a link of the page or the address bar: one more
        // entry the viewer stands on.
        depth = (isOpen() ? depth : 0) + 1;
        keepDepth();
      }
      if (!isOpen()) open(i, false);
      else if (i !== index) show(i);
    }

    function afterClose() {
      if (quiet) {
        quiet = false;
      } else if (depth > 0) {
        var back = depth;
        depth = 0;
        window.history.go(-back);
      } else {
        clearAddress();
      }
      doc.documentElement.classList.remove("lb-open");
      imgSource.removeAttribute("srcset");
      img.removeAttribute("srcset");
      img.removeAttribute("src");
      var link = items[index].link;
      if (link) {
        link.focus({ preventScroll: true });
        if (link.scrollIntoView) link.scrollIntoView({ block: "nearest" });
      }
    }
    box.addEventListener("close", afterClose);

    // A turned phone or a resized window may draw the picture larger.
    window.addEventListener("resize", function () {
      if (!doc.documentElement.classList.contains("lb-open")) return;
      var sizes = drawnWidth(items[index]) + "px";
      if (imgSource.hasAttribute("srcset")) imgSource.sizes = sizes;
      if (img.hasAttribute("srcset")) img.sizes = sizes;
    });

    links.forEach(function (a, i) {
      a.addEventListener("click", function (e) {
        if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
        e.preventDefault();
        open(i, true);
      });
    });
    prevBtn.addEventListener("click", function () { go(index - 1); });
    nextBtn.addEventListener("click", function () { go(index + 1); });
    closeBtn.addEventListener("click", close);

    box.addEventListener("keydown", function (e) {
      if (e.key === "ArrowRight" || e.key === "PageDown") { if (!single) go(index + 1); e.preventDefault(); }
      else if (e.key === "ArrowLeft" || e.key === "PageUp") { if (!single) go(index - 1); e.preventDefault(); }
      else if (e.key === "Home") { go(0); e.preventDefault(); }
      else if (e.key === "End") { go(items.length - 1); e.preventDefault(); }
      else if (e.key === "Escape" && typeof box.showModal !== "function") { close(); }
    });

    // A click on the dark area around the picture closes the viewer.
    stage.addEventListener("click", function (e) { if (e.target === stage && !moved) close(); });
    captionBox.addEventListener("click", function (e) { if (e.target === captionBox) close(); });

    // Swipe left or right to change pictures, down to close.
    var startX = 0, startY = 0, dx = 0, dy = 0, tracking = false, moved = false, pointerId = null;
    stage.addEventListener("pointerdown", function (e) {
      if (e.pointerType === "mouse" && e.button !== 0) return;
      if (e.target.closest && e.target.closest("button")) return;
      tracking = true; moved = false; pointerId = e.pointerId;
      startX = e.clientX; startY = e.clientY; dx = dy = 0;
    });
    stage.addEventListener("pointermove", function (e) {
      if (!tracking || e.pointerId !== pointerId) return;
      dx = e.clientX - startX; dy = e.clientY - startY;
      if (!moved && Math.abs(dx) + Math.abs(dy) > 8) {
        moved = true;
        box.classList.add("is-dragging");
        try { stage.setPointerCapture(pointerId); } catch (err) { /* ignore */ }
      }
      if (moved) {
        if (Math.abs(dx) >= Math.abs(dy)) img.style.transform = single ? "" : "translateX(" + dx + "px)";
        else if (dy > 0) img.style.transform = "translateY(" + dy + "px)";
      }
    });
    function endDrag(e) {
      if (!tracking || (e && e.pointerId !== pointerId)) return;
      tracking = false;
      box.classList.remove("is-dragging");
      img.style.transform = "";
      if (!moved) return;
      if (Math.abs(dx) > 50 && Math.abs(dx) > Math.abs(dy) && !single) go(index + (dx < 0 ? 1 : -1));
      else if (dy > 90 && dy > Math.abs(dx)) close();
      window.setTimeout(function () { moved = false; }, 0);
    }
    stage.addEventListener("pointerup", endDrag);
    stage.addEventListener("pointercancel", endDrag);
    img.addEventListener("dragstart", function (e) { e.preventDefault(); });

    return { follow: follow };
  }

  /* ---- Videos, sounds and documents named by the address ----------------- */

  // They are not shown in the viewer: the page scrolls to the one the
  // address names, marks it and gives it the focus.
  var marked = null;
  // `atLoad`: the page has just loaded and jumps there at once.
  function markTarget(t, atLoad) {
    if (t === marked) return;
    if (marked) marked.holder.classList.remove("is-target");
    marked = t;
    if (!t) return;
    t.holder.classList.add("is-target");
    if (t.holder.scrollIntoView) t.holder.scrollIntoView(atLoad ? { block: "center", behavior: "instant" } : { block: "center" });
    t.focus.focus({ preventScroll: true });
    if (doc.activeElement !== t.focus) {
      // A player the browser does not let take the focus: its item does.
      t.holder.setAttribute("tabindex", "-1");
      t.holder.focus({ preventScroll: true });
    }
  }

  function followAddress(atLoad) {
    var t = targetOfAddress();
    if (viewer) viewer.follow(t && t.kind === "picture" ? t.index : -1, atLoad);
    markTarget(t && t.kind !== "picture" ? t : null, atLoad);
  }

  if (isProject) {
    // Links of the page text, the address bar, Back and Forward.
    window.addEventListener("popstate", function () { followAddress(false); });
    window.addEventListener("hashchange", function () { followAddress(false); });
    followAddress(true);
  }

  /* ---- Live preview: only on pages of a local build ---------------------- */

  if (doc.getElementById("vantorel-service")) {
    var base = scriptBase();
    ["service.js", "editor.js"].forEach(function (name) {
      var s = doc.createElement("script");
      s.src = base + name;
      s.async = false; // keep the order: the editor uses the service helpers
      body.appendChild(s);
    });
  }
})();
