<li class="project-card">
  <a class="project-card-link" href="(@_PROJECT_REF_@)/index.html">
    <span class="project-card-media"><picture><source type="(@_PROJECT_IMAGE_SRCSET_TYPE_@)" srcset="(@_PROJECT_IMAGE_SRCSET_@)" sizes="auto, (max-width: 539.98px) calc(100vw - 52px), (max-width: 1120.98px) 354px, 310px"><img src="(@_PROJECT_IMAGE_REF_@)" srcset="(@_PROJECT_IMAGE_FALLBACK_SRCSET_@)" sizes="auto, (max-width: 539.98px) calc(100vw - 52px), (max-width: 1120.98px) 354px, 310px" alt="" loading="lazy" decoding="async"></picture></span>
    <span class="project-card-title">(@_PROJECT_NAME_@)</span>
  </a>
</li>
