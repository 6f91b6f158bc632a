/* global document */
// The fixture page's module script: marks the page as started.
document.documentElement.dataset.started = 'yes';
