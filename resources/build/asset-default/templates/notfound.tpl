<div class="page page-notfound">
  <header class="page-head">
    <p class="page-kicker"><a href="(@_HOME_REF_@)">Home</a></p>
    <h1 class="page-title">(@_PAGE_TITLE_@)</h1>
  </header>
  <p>The address you followed leads to no page of this site: it may have moved or been taken down.</p>
  <p><a href="(@_HOME_REF_@)">Go to the home page</a> or <a href="(@_BACK_REF_@)archive/index.html">search the site</a>.</p>
</div>
