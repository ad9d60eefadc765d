<li class="doc-item">
  <a class="doc-link" href="(@_FILE_REF_@)" (@_FILE_TARGET_@) rel="noopener" data-type="(@_FILE_TYPE_@)">
    <span class="doc-type" aria-hidden="true">(@_FILE_TYPE_@)</span>
    <span class="doc-text">
      <span class="doc-title">(@_FILE_TITLE_@)</span>
      <span class="doc-name">(@_FILE_NAME_@)</span>
      <span class="doc-desc">(@_FILE_DESCRIPTION_@)</span>
      <code class="source-path">(@_FILE_ARCHIVE_SOURCE_@)</code>
    </span>
    <span class="doc-action" aria-hidden="true"></span>
  </a>
</li>
