<section class="media-block gallery gallery-one" aria-label="Picture">
  <figure class="feature">
    <a class="gallery-link feature-link" href="(@_FILE_GALLERY_REF_@)" data-width="(@_FILE_GALLERY_WIDTH_@)" data-height="(@_FILE_GALLERY_HEIGHT_@)">
      <span class="visually-hidden">Open picture</span>
      <picture>
        <source type="(@_FILE_SRCSET_TYPE_@)" srcset="(@_FILE_SRCSET_@)" sizes="auto, (max-width: 399.98px) min(100vw - 32px, 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@)), (max-width: 999.98px) min(92vw, 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@)), (max-width: 1099.98px) min(100vw - 80px, 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@)), min(max(1020px, min(96vw - 280px, 100vw - 336px, 1264px)), 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@))">
        <img src="(@_FILE_GALLERY_REF_@)" srcset="(@_FILE_FALLBACK_SRCSET_@)" sizes="auto, (max-width: 399.98px) min(100vw - 32px, 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@)), (max-width: 999.98px) min(92vw, 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@)), (max-width: 1099.98px) min(100vw - 80px, 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@)), min(max(1020px, min(96vw - 280px, 100vw - 336px, 1264px)), 86vh * (@_FILE_GALLERY_WIDTH_@) / (@_FILE_GALLERY_HEIGHT_@))" alt="(@_FILE_TITLE_@)" width="(@_FILE_GALLERY_WIDTH_@)" height="(@_FILE_GALLERY_HEIGHT_@)" loading="lazy" decoding="async" data-strip-alt>
      </picture>
    </a>
    <figcaption class="caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span><code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code></figcaption>
  </figure>
  <div class="media-text">
{@_TPL_TEXT_@}
  </div>
</section>
