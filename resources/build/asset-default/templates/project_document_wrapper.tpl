<section class="media-block documents" aria-labelledby="documents-title">
  <h2 class="block-title" id="documents-title">Documents</h2>
  <ul class="doc-list">
{@_TPL_DOCUMENT_ITEMS_@}
  </ul>
</section>
