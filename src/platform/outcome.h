// What an open, a read or a write did, in one vocabulary for all three: the
// platform says what happened, and the road alone decides what follows.
#ifndef IDSCAN_PLATFORM_OUTCOME_H_
#define IDSCAN_PLATFORM_OUTCOME_H_

enum Outcome {
  kDone,        // opened; bytes read; written, or a failure that is ignored
  kEnded,       // the end of input, or a read error, which ends it the same way
  kNoFile,      // no file to scan: missing, unreadable, a directory
  kReaderGone,  // the output's reader has gone: nothing more can be delivered
  kCutShort,    // a signal cut it short, or a write took part: make it again,
                // unless an interrupt has come
};

#endif  // IDSCAN_PLATFORM_OUTCOME_H_
