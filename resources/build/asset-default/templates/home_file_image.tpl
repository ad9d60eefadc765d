<figure class="home-figure home-figure-image">
  <img src="(@_FILE_REF_@)" alt="(@_FILE_TITLE_@)" fetchpriority="high" decoding="async" data-strip-alt>
  <figcaption class="caption home-caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span></figcaption>
</figure>
