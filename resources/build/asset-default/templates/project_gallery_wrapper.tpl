<section class="media-block gallery gallery-many" aria-label="Gallery">
  <div class="media-text">
{@_TPL_TEXT_@}
  </div>
  <ul class="gallery-grid">
{@_TPL_GALLERY_ITEMS_@}
  </ul>
</section>
