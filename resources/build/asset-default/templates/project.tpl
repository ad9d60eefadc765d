<div class="page page-project with-sidenav">
{@_TPL_SIDENAV_@}
  <article class="page-content">
    <header class="page-head">
      <p class="page-kicker"><a class="back-to-section" href="../index.html" data-section-link>Section overview</a></p>
      <h1 class="page-title">(@_PAGE_TITLE_@)</h1>
    </header>
    <!-- The page text goes into the first media block the project has: ${gallery, video, audio} -->
{@_TPL_GALLERY_WRAPPER_@}
{@_TPL_VIDEO_WRAPPER_@}
{@_TPL_AUDIO_WRAPPER_@}
{@_TPL_TEXT_@}
{@_TPL_DOCUMENT_WRAPPER_@}
    <div class="add-content">(@_ADD_CONTENT_@)</div>
    <nav class="pager" aria-label="More projects" data-pager hidden></nav>
  </article>
</div>
