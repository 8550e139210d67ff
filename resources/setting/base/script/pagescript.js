// Shared helpers of every page script, run once in the common-function service's own context.
var pagescriptRuns = (typeof pagescriptRuns === 'number' ? pagescriptRuns : 0) + 1;
function trimText(text) { return String(text).replace(/^\s+|\s+$/g, ''); }
