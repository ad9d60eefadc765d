<nav class="sidenav" aria-labelledby="sidenav-title">
  <p class="sidenav-title" id="sidenav-title">(@_PAGE_TITLE_@)</p>
  <ul class="sidenav-list">
{@_TPL_SIDENAV_ITEMS_@}
  </ul>
</nav>
