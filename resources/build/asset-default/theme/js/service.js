/*
 * vantorel default theme: live preview. Loaded only by pages of a local
 * build (they carry the "vantorel-service" block). Asks the local vantorel
 * service every few seconds how the page stands:
 *   "reload"   the site was rebuilt: reload this page
 *   "home"     this page is gone (or a release was made): open the home page
 *   "changed"  the archive changed: offer an update button
 *   "building" a build is running
 * When vantorel is not running the requests fail quietly and nothing shows.
 * Also offers `vantorel.service.post` to the text editor.
 *
 * Every request carries the token that the running vantorel wrote into the
 * page ("token" in the JSON body): the service keeps its texts to pages it
 * built itself in this run, and refuses (403) a request without it.
 */
(function () {
  "use strict";

  var doc = document;
  var box = doc.getElementById("vantorel-service");
  if (!box) return;

  var POLL_MS = 2000;
  var HIDDEN_POLL_MS = 6000;
  var MAX_BACKOFF_MS = 15000;

  // The text of one of the block's raw-text elements. The build writes "&"
  // and "<" of the values as "&amp;" and "&lt;" there, so that no value can
  // end the element; this turns them back.
  function raw(name) {
    var el = box.querySelector('script[data-service="' + name + '"]');
    var text = el ? el.textContent.replace(/^\s+|\s+$/g, "") : "";
    return text.replace(/&(amp|lt);/g, function (m, ref) { return ref === "lt" ? "<" : "&"; });
  }

  var port = (box.getAttribute("data-port") || "8080").replace(/\s+/g, "");
  var backRef = box.getAttribute("data-back-ref") || "";
  // The build doubles every backslash of the text file path (Windows paths).
  var textFile = raw("text-file").replace(/\\\\/g, "\\");
  var indexFile = raw("index-file");
  var token = (box.getAttribute("data-token") || "").replace(/\s+/g, "");
  var origin = "http://127.0.0.1:" + port;

  var vt = window.vantorel = window.vantorel || {};

  /*
   * Sends one JSON record, with the page's token added, to the service.
   * Resolves with the decoded answer, or with null when the service answered
   * with an empty body (it does so while a build runs). Rejects when the
   * service cannot be reached, with an error whose `refused` is true when
   * the service refused the request (HTTP 403: this page was built by
   * another run of vantorel, so its token is stale), and with an error whose
   * `failed` is true and whose message is the service's reason when it
   * answered with another error status (a text that could not be saved).
   * The body goes as text/plain so that the browser sends it without a
   * preflight request.
   */
  function post(path, record, timeoutMs) {
    var ctrl = typeof AbortController === "function" ? new AbortController() : null;
    var timer = 0;
    var body = {};
    for (var key in record) {
      if (Object.prototype.hasOwnProperty.call(record, key)) body[key] = record[key];
    }
    body.token = token;
    if (ctrl && timeoutMs) timer = window.setTimeout(function () { ctrl.abort(); }, timeoutMs);
    return fetch(origin + path, {
      method: "POST",
      mode: "cors",
      cache: "no-store",
      credentials: "omit",
      headers: { "Content-Type": "text/plain;charset=UTF-8" },
      body: JSON.stringify(body),
      signal: ctrl ? ctrl.signal : undefined
    }).then(function (res) {
      if (res.status === 403) {
        var refused = new Error("vantorel refused the request");
        refused.refused = true;
        throw refused;
      }
      if (res.status < 200 || res.status > 299) {
        // The service could not do what was asked: its answer says why
        // ("error" in the JSON body) when it can.
        return res.text().then(function (text) {
          var reason = "";
          try { reason = JSON.parse(text).error || ""; } catch (e) { reason = ""; }
          var failed = new Error(reason || "vantorel answered with status " + res.status);
          failed.failed = true;
          throw failed;
        });
      }
      return res.text();
    }).then(function (text) {
      if (timer) window.clearTimeout(timer);
      if (!text || !text.trim()) return null;
      try { return JSON.parse(text); } catch (e) { return null; }
    }, function (err) {
      if (timer) window.clearTimeout(timer);
      throw err;
    });
  }

  vt.service = {
    port: port,
    textFile: textFile,
    indexFile: indexFile,
    homeRef: backRef + "index.html",
    post: post,
    reachable: null
  };

  /* ---- Notice ----------------------------------------------------------- */

  var notice = doc.createElement("div");
  notice.className = "vt-notice";
  notice.setAttribute("role", "status");
  notice.setAttribute("aria-live", "polite");
  notice.hidden = true;
  notice.innerHTML =
    '<span class="vt-spinner" hidden></span>' +
    '<span class="vt-notice-text"></span>' +
    '<button class="vt-notice-action" type="button"></button>' +
    '<button class="vt-notice-close" type="button" aria-label="Hide this notice">✕</button>';
  doc.body.appendChild(notice);
  var noticeText = notice.querySelector(".vt-notice-text");
  var noticeSpin = notice.querySelector(".vt-spinner");
  var noticeAction = notice.querySelector(".vt-notice-action");
  var noticeClose = notice.querySelector(".vt-notice-close");
  var noticeMode = "";

  function showNotice(mode) {
    if (mode === noticeMode && !notice.hidden) return;
    noticeMode = mode;
    noticeSpin.hidden = mode !== "building";
    noticeAction.hidden = mode === "building";
    noticeClose.hidden = mode === "building";
    if (mode === "changed") {
      noticeText.textContent = "The archive has changed.";
      noticeAction.textContent = "Update the site";
    } else if (mode === "building") {
      noticeText.textContent = "Updating the site…";
    } else if (mode === "rebuilt") {
      noticeText.textContent = "The site was rebuilt.";
      noticeAction.textContent = "Reload";
    }
    notice.hidden = false;
  }
  function hideNotice() { notice.hidden = true; noticeMode = ""; }

  /* ---- Status polling --------------------------------------------------- */

  var state = {
    wantUpdate: false,   // the next request asks for an update
    sawBuilding: false,  // a build ran since the last idle answer
    dismissed: false,    // the user hid the "changed" notice
    updateRounds: 0,
    failures: 0,
    inFlight: false,
    timer: 0,
    leaving: false
  };

  function editorBusy() {
    return typeof vt.editorDirty === "function" && vt.editorDirty();
  }

  function reloadPage() {
    if (editorBusy()) { showNotice("rebuilt"); schedule(POLL_MS); return; }
    state.leaving = true;
    window.location.reload();
  }

  function goHome() {
    if (editorBusy()) { showNotice("rebuilt"); schedule(POLL_MS); return; }
    state.leaving = true;
    window.location.href = vt.service.homeRef;
  }

  function schedule(ms) {
    if (state.leaving) return;
    window.clearTimeout(state.timer);
    state.timer = window.setTimeout(poll, ms);
  }

  function idleDelay() { return doc.hidden ? HIDDEN_POLL_MS : POLL_MS; }

  function poll() {
    if (state.inFlight || state.leaving) return;
    state.inFlight = true;
    var asked = state.wantUpdate;
    // An update request is answered only when its build has ended.
    post("/status", { status: indexFile, update: asked }, asked ? 0 : 10000).then(function (answer) {
      state.inFlight = false;
      state.failures = 0;
      vt.service.reachable = true;
      handle(answer && typeof answer.status === "string" ? answer.status : "", asked);
    }, function () {
      state.inFlight = false;
      state.failures += 1;
      state.wantUpdate = false;
      vt.service.reachable = false;
      if (noticeMode !== "rebuilt") hideNotice();
      schedule(Math.min(MAX_BACKOFF_MS, POLL_MS * (state.failures + 1)));
    });
  }

  function handle(word, asked) {
    switch (word) {
      case "reload":
        state.wantUpdate = false;
        reloadPage();
        return;
      case "home":
        state.wantUpdate = false;
        goHome();
        return;
      case "building":
        state.sawBuilding = true;
        showNotice("building");
        schedule(1000);
        return;
      case "changed":
        if (asked) {
          // The build asked for has ended (or another page started it):
          // ask once more to learn whether to reload or to go home.
          state.updateRounds += 1;
          if (state.updateRounds <= 3) { state.sawBuilding = true; schedule(100); return; }
          state.wantUpdate = false;
        }
        if (!state.dismissed && noticeMode !== "rebuilt") showNotice("changed");
        schedule(idleDelay());
        return;
      case "default":
        if (state.sawBuilding && !asked) {
          // A build ended without telling this page: ask for its answer.
          state.sawBuilding = false;
          state.wantUpdate = true;
          schedule(100);
          return;
        }
        state.sawBuilding = false;
        state.wantUpdate = false;
        state.dismissed = false;
        if (noticeMode !== "rebuilt") hideNotice();
        schedule(idleDelay());
        return;
      default:
        // "skip" (a text is being saved) or an unknown word: ask again later.
        schedule(idleDelay());
    }
  }

  noticeAction.addEventListener("click", function () {
    if (noticeMode === "rebuilt") {
      if (editorBusy() && !window.confirm("Your text is not saved. Reload anyway?")) return;
      state.leaving = true;
      window.location.reload();
      return;
    }
    state.wantUpdate = true;
    state.updateRounds = 0;
    showNotice("building");
    if (!state.inFlight) schedule(0);
  });

  noticeClose.addEventListener("click", function () {
    state.dismissed = true;
    hideNotice();
  });

  doc.addEventListener("visibilitychange", function () {
    if (!doc.hidden && !state.inFlight) schedule(200);
  });

  schedule(300);
})();
