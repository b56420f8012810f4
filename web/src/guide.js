// The user's guide's texts the page shows (web/guide_texts.mjs reads them
// from docs/guide.md when the page is built): each command's one-line
// description, each message's gloss, each reason a command changed
// nothing.
import texts from 'guide-texts';

export const guide = texts;
