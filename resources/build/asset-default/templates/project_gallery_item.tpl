<li class="gallery-item" style="--w:(@_FILE_GALLERY_WIDTH_@);--h:(@_FILE_GALLERY_HEIGHT_@)">
  <a class="gallery-link" href="(@_FILE_GALLERY_REF_@)" data-width="(@_FILE_GALLERY_WIDTH_@)" data-height="(@_FILE_GALLERY_HEIGHT_@)" data-caption="(@_FILE_CAPTION_@)">
    <span class="visually-hidden">Open picture</span>
    <img src="(@_FILE_THUMBNAIL_REF_@)" alt="(@_IMG_TITLE_@)" width="(@_FILE_GALLERY_WIDTH_@)" height="(@_FILE_GALLERY_HEIGHT_@)" loading="lazy" decoding="async">
  </a>
  <div class="caption gallery-caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span><code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code></div>
</li>
