<div class="page page-search">
  <header class="page-head">
    <p class="page-kicker"><a href="(@_HOME_REF_@)">Home</a></p>
    <h1 class="page-title">(@_PAGE_TITLE_@)</h1>
  </header>
  <form class="search-form" role="search" action="index.html" method="get" data-search-form>
    <label class="visually-hidden" for="search-input">Search texts, tags and captions</label>
    <svg class="icon search-form-icon" viewBox="0 0 24 24" width="20" height="20" aria-hidden="true" focusable="false"><circle cx="10.5" cy="10.5" r="6.5" fill="none" stroke="currentColor" stroke-width="2"/><path d="M15.5 15.5 21 21" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"/></svg>
    <input class="search-input" id="search-input" name="q" type="search" placeholder="Search texts, tags and captions" autocomplete="off" spellcheck="false" aria-describedby="search-status" data-search-input>
    <button class="search-submit" type="submit">Search</button>
  </form>
  <p class="search-status" id="search-status" role="status" aria-live="polite" data-search-status></p>
  <ol class="search-results" data-search-results></ol>
  <div class="search-tags" data-search-tags hidden>
    <h2 class="search-tags-title">Browse by tag</h2>
    <ul class="tag-list" data-search-tag-list></ul>
  </div>
  <noscript><p class="notice">The search needs JavaScript. Use the menu to browse the sections.</p></noscript>
</div>
<script src="searchdata.js"></script>
<script src="searchfiles.js"></script>
<script src="(@_BACK_REF_@)(@_ASSET_DIR_@)/theme/js/search.js"></script>
