<figure class="home-figure home-figure-video">
  <video src="(@_FILE_REF_@)" poster="(@_FILE_POSTER_REF_@)" controls muted autoplay loop playsinline preload="metadata" data-caption="(@_FILE_CAPTION_@)"></video>
  <figcaption class="caption home-caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span></figcaption>
</figure>
