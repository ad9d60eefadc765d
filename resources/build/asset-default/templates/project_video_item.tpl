<figure class="video-item">
  <div class="video-frame"><video controls playsinline preload="none" poster="(@_FILE_POSTER_REF_@)" data-caption="(@_FILE_CAPTION_@)"><source src="(@_FILE_REF_@)" type="video/mp4"><a href="(@_FILE_REF_@)">Download the video</a></video></div>
  <figcaption class="caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span><code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code></figcaption>
</figure>
