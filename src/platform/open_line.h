// Whether the last byte written to each standard stream left a line open,
// as each platform's write_some notes it; line_open (write.h) and the
// grace time's end_open_lines read it.
#ifndef IDSCAN_PLATFORM_OPEN_LINE_H_
#define IDSCAN_PLATFORM_OPEN_LINE_H_

// Notes the last byte that went out to `fd`.
void note_last_byte(int fd, unsigned char last);

#endif  // IDSCAN_PLATFORM_OPEN_LINE_H_
