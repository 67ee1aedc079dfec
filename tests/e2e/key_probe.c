/* A small curses program for the end-to-end tests: it reads keys through the terminfo entry
 * of TERM (keypad on, so it sends smkx) and writes the name ncurses gives each key, one a
 * line, to the file named by its argument, until it reads q. */
#include <curses.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* out = fopen(argv[1], "w");
    if (!out) return 1;
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    printw("probe ready\n");
    refresh();
    for (int key = getch(); key != 'q' && key != ERR; key = getch()) {
        fprintf(out, "%s\n", keyname(key));
        fflush(out);
        printw("%s\n", keyname(key));
        refresh();
    }
    endwin();
    fclose(out);
    return 0;
}
