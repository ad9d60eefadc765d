<div id="vantorel-service" hidden data-port="(@_SERVICE_PORT_@)" data-back-ref="(@_BACK_REF_@)" data-token="(@_SERVICE_TOKEN_@)">
<script type="text/plain" data-service="text-file">(@_PAGE_TEXT_FILE_@)</script>
<script type="text/plain" data-service="index-file">(@_PAGE_INDEX_FILE_@)</script>
</div>
