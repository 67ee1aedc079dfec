/* A small curses program for the end-to-end tests: it reads keys through the terminfo entry
 * of TERM (keypad on, so it sends smkx) and writes the name ncurses gives each key, one a
 * line, to the file named by its argument, until it reads q. With a second argument "mouse"
 * it asks for the mouse's presses and releases too, and writes each as KEY_MOUSE, the column
 * and row (from 0) and "press" or "release". */
#include <curses.h>
#include <stdio.h>

static void WriteMouse(FILE* out) {
    MEVENT event;
    if (getmouse(&event) != OK) return;
    const char* what = (event.bstate & BUTTON1_PRESSED)    ? "press"
                       : (event.bstate & BUTTON1_RELEASED) ? "release"
                                                           : "other";
    fprintf(out, "KEY_MOUSE %d %d %s\n", event.x, event.y, what);
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    FILE* out = fopen(argv[1], "w");
    if (!out) return 1;
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    if (argc == 3) {
        mouseinterval(0); /* presses and releases as they come, no clicks made of them */
        mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, NULL);
    }
    printw("probe ready\n");
    refresh();
    for (int key = getch(); key != 'q' && key != ERR; key = getch()) {
        if (key == KEY_MOUSE) {
            WriteMouse(out);
        } else {
            fprintf(out, "%s\n", keyname(key));
        }
        fflush(out);
        printw("%s\n", keyname(key));
        refresh();
    }
    endwin();
    fclose(out);
    return 0;
}
