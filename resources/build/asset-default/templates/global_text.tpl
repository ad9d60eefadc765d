<div class="page-text" data-page-text>
<div class="text-body prose" data-text-body>(@_PAGE_TEXT_@)</div>
{@_TPL_TEXTEDITOR_@}
</div>
