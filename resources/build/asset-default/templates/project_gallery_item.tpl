<li class="gallery-item" style="--w:(@_FILE_GALLERY_WIDTH_@);--h:(@_FILE_GALLERY_HEIGHT_@)">
  <a class="gallery-link" href="(@_FILE_GALLERY_REF_@)" data-width="(@_FILE_GALLERY_WIDTH_@)" data-height="(@_FILE_GALLERY_HEIGHT_@)" data-caption="(@_FILE_CAPTION_@)">
    <span class="visually-hidden">Open picture</span>
    <picture>
      <source type="(@_FILE_SRCSET_TYPE_@)" srcset="(@_FILE_SRCSET_@)" sizes="auto, (max-width: 399.98px) calc(100vw - 32px), (max-width: 979.98px) 92vw, (max-width: 999.98px) calc(88vw - 200px), min(96vw - 280px, 100vw - 336px, 1264px)">
      <img src="(@_FILE_THUMBNAIL_REF_@)" srcset="(@_FILE_FALLBACK_SRCSET_@)" sizes="auto, (max-width: 399.98px) calc(100vw - 32px), (max-width: 979.98px) 92vw, (max-width: 999.98px) calc(88vw - 200px), min(96vw - 280px, 100vw - 336px, 1264px)" alt="(@_IMG_TITLE_@)" width="(@_FILE_GALLERY_WIDTH_@)" height="(@_FILE_GALLERY_HEIGHT_@)" loading="lazy" decoding="async">
    </picture>
  </a>
  <div class="caption gallery-caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span><code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code></div>
</li>
