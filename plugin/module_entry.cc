// Anchors the module's link: the export itself lives in the plugin library,
// which the module takes whole.
