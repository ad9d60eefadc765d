<div class="page page-section with-sidenav">
{@_TPL_SIDENAV_@}
  <div class="page-content">
    <header class="page-head">
      <p class="page-kicker"><a href="(@_HOME_REF_@)">Home</a></p>
      <h1 class="page-title">(@_PAGE_TITLE_@)</h1>
    </header>
{@_TPL_TEXT_@}
    <ul class="project-grid">
{@_TPL_SECTION_ITEMS_@}
    </ul>
    <div class="add-content">(@_ADD_CONTENT_@)</div>
  </div>
</div>
