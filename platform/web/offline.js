// Installs the page's service worker (sw.js), which lets the page play offline after its first
// visit. window.stakovinOffline.ready settles once a worker controls the page: true, or false
// where the browser has none (a page opened from a file, or a browser without workers).
(function () {
  'use strict';
  var ready;
  if (!('serviceWorker' in navigator) || !window.isSecureContext) {
    ready = Promise.resolve(false);
  } else {
    ready = navigator.serviceWorker.register('sw.js').then(function () {
      if (navigator.serviceWorker.controller) return true;
      // The first visit: the worker claims this page once it has every file.
      return new Promise(function (resolve) {
        navigator.serviceWorker.addEventListener('controllerchange', function () { resolve(true); }, { once: true });
      });
    }, function (e) {
      console.warn('stakovin: the page cannot be kept for offline play: ' + e.message);
      return false;
    });
  }
  window.stakovinOffline = { ready: ready };
})();
