// The hosted PC on the real terminal: drawing the screen and taking in typed keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tty/frame.h"
#include "tty/wait.h"

namespace pc {

bool OnTerminal();
bool KeyBufferHasRoom();

// Without blocking: hands on the output the terminal has room for, takes in what it has typed,
// and draws the screen when it changed and the last frame is at least a frame interval old
// (or at once while a hand-over of lines to the scrollback goes on, below).
void PumpTerminal();
// Draws the screen, then blocks until the terminal has input (taken in) or room for queued
// output (handed on), a watched descriptor is readable (unless only a key will do), or
// timeoutMs pass (< 0: no limit). Ends the
// program on a termination signal (SIGHUP, SIGTERM, SIGQUIT, ...). While the lines of a burst
// are held, it wakes after a frame interval at the latest, so that a pause hands them over;
// while a hand-over goes on, it only takes what is waiting and returns for the next frame.
void WaitForTerminal(int timeoutMs, tty::WaitFor what = tty::WaitFor::kAnyInput);

// Which of the lines that left the terminal area a frame hands to the window's scrollback.
// kWhenDue: those that come at most tunables::kScrollbackLinesPerFrame a frame interval go as
// they come; faster output is a burst, whose lines are held until it slows down to that or pauses.
// A frame hands over at most tunables::kScrollbackLinesPerHandOver of them; the next frames,
// drawn as soon as the terminal has taken the last, go on with the rest: a hand-over gives all
// the lines due when it began before any that came since, whatever a burst does meanwhile.
// kAll: every line now (before the terminal is lent or put back, or the program blocks). Of the
// lines waiting, the screen model keeps the last ScrollbackLines, and a line saying how many it
// left out comes before them.
enum class ScrollbackRelease { kWhenDue, kAll };
// Draws what has changed. kWhenDue draws only once the last frame has gone out to the terminal
// (else nothing: the next pump or wait draws); kAll waits for that and then for the new frame to
// go out, so that the terminal shows it all before anything else reaches it.
void DrawScreen(ScrollbackRelease release);

// The real window's size as last measured (0 x 0 without a window). WindowResized takes a new
// one: the next draw redraws all, and a screen that follows the window takes its size (once
// no prompt holds the bottom row) and tells the hook of DosFollowWindowSize.
int WindowRows();
int WindowCols();
void WindowResized(int rows, int cols);
// The text screen takes the real window's size now and again whenever the window changes
// (as DOS/V's larger text modes set the BIOS data area's rows and columns): every window row
// for the rows above the bottom one, and the bottom row (the prompt line) one more, drawn
// over the window's last row while in use. onResize runs after each later change, while the
// shift status line is on. Without a window it does nothing.
void DosFollowWindowSize(void (*onResize)());

// What the window shows of the screen: all of it when the window holds it; else its top rows
// and left columns, with the bottom row (the prompt line) over the window's last row while a
// prompt or message is on it. False when the window is too small for the screen to be used:
// fewer columns or rows than the screen without its prompt line (with a screen that follows
// the window, the least it follows down to); the window then shows WindowNotice(). rowTable
// holds the frame's row pointers.
bool WindowFrame(std::vector<const tty::Cell*>& rowTable, tty::Frame& frame);
std::string WindowNotice();
// Whether the window's cell (row and column from 1) shows the screen's cell of the same row and
// column: a mouse report over any other is dropped.
bool WindowShowsScreenCell(int row, int column);
// The bytes that bring the window up to date with the screen (valid until the next call): its
// frame, scrolled by the lines that left the terminal area and are released to the
// scrollback, or WindowNotice() once while it is too small (the lines then wait for the next
// frame).
std::string_view RenderWindow(ScrollbackRelease release);

}  // namespace pc
