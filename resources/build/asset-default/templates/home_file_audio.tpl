<figure class="home-figure home-figure-audio audio-player" data-audio-player>
  <div class="waveform" data-waveform>
    <img src="(@_FILE_WAVEFORM_REF_@)" alt="" width="1000" height="300" decoding="async">
    <span class="wave-progress" data-wave-progress></span>
  </div>
  <audio src="(@_FILE_REF_@)" controls preload="metadata" data-caption="(@_FILE_CAPTION_@)"></audio>
  <figcaption class="caption home-caption"><strong class="caption-title">(@_FILE_TITLE_@)</strong><span class="caption-desc">(@_FILE_DESCRIPTION_@)</span></figcaption>
</figure>
