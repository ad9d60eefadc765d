<section class="media-block gallery gallery-one" aria-label="Picture">
  <figure class="feature">
    <a class="gallery-link feature-link" href="(@_FILE_GALLERY_REF_@)" data-width="(@_FILE_GALLERY_WIDTH_@)" data-height="(@_FILE_GALLERY_HEIGHT_@)">
      <span class="visually-hidden">Open picture</span>
      <img src="(@_FILE_GALLERY_REF_@)" alt="(@_FILE_TITLE_@)" width="(@_FILE_GALLERY_WIDTH_@)" height="(@_FILE_GALLERY_HEIGHT_@)" decoding="async" data-strip-alt>
    </a>
    <figcaption class="caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span><code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code></figcaption>
  </figure>
  <div class="media-text">
{@_TPL_TEXT_@}
  </div>
</section>
