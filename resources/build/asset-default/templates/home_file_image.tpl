<figure class="home-figure home-figure-image">
  <picture>
    <source type="(@_FILE_SRCSET_TYPE_@)" srcset="(@_FILE_SRCSET_@)" sizes="min(100vw, 86vh * (@_FILE_WIDTH_@) / (@_FILE_HEIGHT_@))">
    <img src="(@_FILE_REF_@)" srcset="(@_FILE_FALLBACK_SRCSET_@)" sizes="min(100vw, 86vh * (@_FILE_WIDTH_@) / (@_FILE_HEIGHT_@))" alt="(@_FILE_TITLE_@)" width="(@_FILE_WIDTH_@)" height="(@_FILE_HEIGHT_@)" fetchpriority="high" decoding="async" data-strip-alt>
  </picture>
  <figcaption class="caption home-caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span></figcaption>
</figure>
