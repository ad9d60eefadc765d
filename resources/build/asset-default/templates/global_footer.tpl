</main>
<footer class="site-footer">
  <div class="site-footer-inner">
    <div class="footer-add">(@_ADD_FOOTER_@)</div>
    <p class="footer-links">
      <a href="(@_HOME_REF_@)">Home</a>
      <a class="to-top" href="#top">Back to top <span aria-hidden="true">↑</span></a>
    </p>
  </div>
</footer>
<script src="(@_BACK_REF_@)(@_ASSET_DIR_@)/theme/js/site.js"></script>
</body>
</html>
