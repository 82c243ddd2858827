// Page-view bookkeeping for the public web build only. The desktop window serves this page from
// its private origin, never from the public web host, so here the script ends at once. It
// fetches nothing and sends nothing: it only notes the page viewed for the web build's own
// reporting to read.
(function () {
  'use strict';
  var meta = document.querySelector('meta[name="tessary-web-host"]');
  var webHost = meta ? meta.getAttribute('content') : null;
  if (!webHost || location.hostname !== webHost) return;

  var views = (window.tessaryPageViews = window.tessaryPageViews || []);
  views.push({ path: location.pathname, at: Date.now() });
})();
