<div class="text-tools" data-text-tools hidden>
  <button class="btn btn-quiet" type="button" data-editor-open>
    <svg class="icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="M4 20h4L19 9l-4-4L4 16v4Z M13.5 6.5l4 4" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/></svg>
    <span data-editor-open-label>Edit text</span>
  </button>
  <span class="text-tools-note" data-editor-note role="status"></span>
</div>
<div class="text-editor" data-text-editor hidden>
  <div class="editor-bar" role="toolbar" aria-label="Text formatting">
    <select class="editor-block" data-editor-block aria-label="Paragraph style">
      <option value="p">Paragraph</option>
      <option value="h2">Heading</option>
      <option value="h3">Subheading</option>
      <option value="blockquote">Quote</option>
    </select>
    <button type="button" data-editor-cmd="bold" aria-label="Bold" title="Bold (Ctrl+B)"><b>B</b></button>
    <button type="button" data-editor-cmd="italic" aria-label="Italic" title="Italic (Ctrl+I)"><i>I</i></button>
    <button type="button" data-editor-cmd="link" aria-label="Link" title="Link (Ctrl+K)"><svg class="icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg></button>
    <button type="button" data-editor-cmd="unlink" aria-label="Remove link" title="Remove link"><svg class="icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1M4 4l16 16" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg></button>
    <button type="button" data-editor-cmd="insertUnorderedList" aria-label="Bulleted list" title="Bulleted list"><svg class="icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="M9 6h11M9 12h11M9 18h11" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/><circle cx="4.5" cy="6" r="1.5" fill="currentColor"/><circle cx="4.5" cy="12" r="1.5" fill="currentColor"/><circle cx="4.5" cy="18" r="1.5" fill="currentColor"/></svg></button>
    <button type="button" data-editor-cmd="insertOrderedList" aria-label="Numbered list" title="Numbered list"><svg class="icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="M10 6h10M10 12h10M10 18h10" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/><path d="M3 4.6 4.6 3.5v5M2.9 11.2a1.6 1.5 0 1 1 2.5 1.6L2.8 15h3.1M2.9 17.4a1.5 1.3 0 1 1 1.5 1.6 1.5 1.3 0 1 1-1.5 1.7" fill="none" stroke="currentColor" stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round"/></svg></button>
    <button type="button" data-editor-cmd="removeFormat" aria-label="Clear formatting" title="Clear formatting"><svg class="icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="M6 5h12M12 5l-3 14M4 20l16-16" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg></button>
    <span class="editor-bar-spacer"></span>
    <button type="button" class="editor-mode" data-editor-mode aria-pressed="false" title="Edit the HTML code">HTML</button>
  </div>
  <div class="editor-area prose" data-editor-area contenteditable="true"></div>
  <textarea class="editor-source" data-editor-source hidden spellcheck="false" aria-label="Page text as HTML"></textarea>
  <div class="editor-actions">
    <button class="btn btn-primary" type="button" data-editor-save title="Save (Ctrl+S)">Save</button>
    <button class="btn" type="button" data-editor-cancel>Cancel</button>
    <span class="editor-status" data-editor-status role="status" aria-live="polite"></span>
  </div>
  <p class="editor-help">The text is saved into the page's <code>[text].html</code> file of your archive. Empty it and save to remove the file.</p>
</div>
