<li class="project-card">
  <a class="project-card-link" href="(@_PROJECT_REF_@)/index.html">
    <span class="project-card-media"><img src="(@_PROJECT_IMAGE_REF_@)" alt="" loading="lazy" decoding="async"></span>
    <span class="project-card-title">(@_PROJECT_NAME_@)</span>
  </a>
</li>
