<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>(@_PAGE_TITLE_@) · [@_ARCHIVE_NAME_@]</title>
<meta name="generator" content="vantorel">
(@_PAGE_META_@)
<link rel="icon" type="image/svg+xml" href="(@_BACK_REF_@)(@_ASSET_DIR_@)/theme/img/favicon.svg">
<link rel="stylesheet" href="(@_BACK_REF_@)(@_ASSET_DIR_@)/theme/css/base.css">
<link rel="stylesheet" href="(@_BACK_REF_@)(@_ASSET_DIR_@)/theme/css/(@_LAYOUT_DIRFILE_@)">
<script>document.documentElement.classList.add("js");</script>
(@_ADD_META_@)
</head>
<body class="(@_WRAPPER_CONTEXT_CLASS_@)" data-context="(@_CONTEXT_REF_@)">
<a class="skip-link" href="#main">Skip to content</a>
<header class="site-header" id="top">
  <div class="site-header-inner">
    <a class="brand" href="(@_HOME_REF_@)" rel="home">[@_ARCHIVE_NAME_@]</a>
    <button class="nav-toggle" type="button" aria-expanded="false" aria-controls="site-nav">
      <span class="nav-toggle-bars" aria-hidden="true"></span><span class="nav-toggle-label">Menu</span>
    </button>
    <nav class="site-nav" id="site-nav" aria-label="Main">
      <ul class="site-nav-list">
{@_TPL_TOPNAV_ITEMS_@}
      </ul>
    </nav>
  </div>
</header>
<main class="site-main" id="main" tabindex="-1">
