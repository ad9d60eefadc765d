<div class="home-page">
  <h1 class="visually-hidden">(@_PAGE_TITLE_@)</h1>
  <section class="home-hero" aria-label="Home figure">
{@_TPL_HOME_FILE_@}
  </section>
  <div class="home-body">
    <div class="home-text">
{@_TPL_TEXT_@}
    </div>
    <nav class="home-index" aria-label="Sections">
      <ul class="home-index-list">
{@_TPL_TOPNAV_ITEMS_@}
      </ul>
    </nav>
  </div>
  <div class="add-content">(@_ADD_CONTENT_@)</div>
</div>
