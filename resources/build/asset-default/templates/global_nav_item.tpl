<li><a href="(@_NAV_REF_@)index.html"(@_NAV_SELECTION_@)>(@_NAV_NAME_@)</a></li>
