<li class="audio-item">
  <figure class="audio-player" data-audio-player>
    <div class="waveform" data-waveform>
      <img src="(@_FILE_WAVEFORM_REF_@)" alt="" width="1000" height="300" loading="lazy" decoding="async">
      <span class="wave-progress" data-wave-progress></span>
    </div>
    <audio controls preload="metadata" src="(@_FILE_REF_@)" data-caption="(@_FILE_CAPTION_@)"><a href="(@_FILE_REF_@)">Download the audio file</a></audio>
    <figcaption class="caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span><code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code></figcaption>
  </figure>
</li>
