// The one list of accessibility findings the end-to-end suite lets pass, each with its reason.
// `expectNoSeriousA11yViolations` (harness.mjs) fails on every serious or critical axe-core finding
// that no entry here covers. An entry names the axe rule, a piece of the offending element's CSS
// selector as axe reports it (`target`), optionally the check labels it applies to, and why the
// finding is not a fault. Nothing goes here to make a failure go away.

/** @type {{ rule: string, target: string, labels?: RegExp, reason: string }[]} */
export const A11Y_EXCEPTIONS = [];
