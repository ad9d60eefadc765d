<section class="media-block videos" aria-label="Videos">
  <figure class="video-item video-feature">
    <div class="video-frame"><video controls playsinline preload="metadata" poster="(@_FILE_POSTER_REF_@)" data-caption="(@_FILE_CAPTION_@)"><source src="(@_FILE_REF_@)" type="video/mp4"><a href="(@_FILE_REF_@)">Download the video</a></video></div>
    <figcaption class="caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span><code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code></figcaption>
  </figure>
  <div class="media-text">
{@_TPL_TEXT_@}
  </div>
  <div class="video-list">
{@_TPL_VIDEO_ITEMS_@}
  </div>
</section>
