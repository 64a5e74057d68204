#!/usr/bin/env python3
"""End-to-end scenarios: the reference host program runs the built plug-in in a real window on an X
display under Wine, and the scenarios drive it with real input (xdotool moves the pointer, clicks
and types), then read events.txt and the settings file. The host runs on a fixed date, and each step
waits for what it should lead to (a file's content, a window shown or hidden, the box's text) up to
a deadline, rather than for a fixed time.
    scenarios.py BIN_DIR WINE_LOADER SKIN_DIR
DISPLAY and WINEPREFIX come from the environment (scripts/test sets them)."""
import calendar
import datetime
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BIN, WINE, SKIN = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
X, Y, S = 400, 300, 23          # where the settings put the window, and the cell size
GRID_LEFT = 4                   # (168 - 7 * 23) / 2, halves to even
TODAY = datetime.date(2026, 12, 11)  # the host's --today: a Friday; the 14th is the next Monday
DEADLINE = 10                   # seconds any one step may take to show its effect


def wait_for(condition, what, seconds=DEADLINE):
    """condition() until it gives something true, which is returned; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.05)


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def cell_of(day, today):
    """Column and row (from 1) of a day of today's month: Monday first, row 1 the week of the 1st."""
    first = calendar.weekday(today.year, today.month, 1)  # Monday = 0
    index = first + day - 1
    return index % 7 + 1, index // 7 + 1


class Calendar:
    """One run of the host with the plug-in in a scratch folder."""

    def __init__(self, events=b"", today=TODAY.isoformat(), files=None):
        self.dir = tempfile.mkdtemp(prefix="orvendale-e2e-")
        self.plugin_dir = os.path.join(self.dir, "Orvendale")
        os.mkdir(self.plugin_dir)
        shutil.copy(os.path.join(BIN, "Orvendale.plg"), self.plugin_dir)
        for name in ("main.png", "curdate.png", "event.png"):
            shutil.copy(os.path.join(SKIN, name), self.plugin_dir)
        self.events_path = os.path.join(self.plugin_dir, "events.txt")
        with open(self.events_path, "wb") as f:
            f.write(events)
        # Other files of the plug-in's folder, as an earlier run left them.
        for name, data in (files or {}).items():
            with open(os.path.join(self.plugin_dir, name), "wb") as f:
                f.write(data)
        self.settings = os.path.join(self.dir, "settings.ini")
        skin = winpath(self.plugin_dir) + "\\"
        with open(self.settings, "w", newline="\r\n") as f:
            f.write("[Calendar]\nFont=Comic Sans MS,11,100,204\nColor=800000\nWeekEnd color=b7\n"
                    "Message font=Comic Sans MS,9,000,204\nMessage color=800000\n"
                    "Input font=Comic Sans MS,8,000,0\nHint font=Comic Sans MS,8,000,0\n"
                    f"XPos={X}\nYPos={Y}\nCell size={S}\nDrop shadow=0\nZOrder=1\n"
                    f"Main Skin={skin}main.png\nCurrent Date={skin}curdate.png\nEvent={skin}event.png\n")
        self.log = open(os.path.join(self.dir, "host.log"), "w+")
        # Every call the plug-in makes on the host, as the host's libraries record them.
        self.trace_path = os.path.join(self.dir, "trace.txt")
        self.today = today
        self.process = None
        self.x, self.y = X, Y  # where the window is now

    def start(self):
        self.process = subprocess.Popen(
            [WINE, os.path.join(BIN, "orvendale-host.exe"), winpath(os.path.join(self.plugin_dir, "Orvendale.plg")),
             "--settings", winpath(self.settings), "--seconds", "120", "--timing",
             "--today", self.today, "--trace", winpath(self.trace_path)],
            stdout=self.log, stderr=subprocess.STDOUT)

    def wait_for_face(self):
        """Until the host reports the first complete face and its window is mapped at its place: a
        new Wine prefix makes the first start slow (fonts are cached then), and input sent before
        the window is there is lost."""
        def up():
            if self.process.poll() is not None:
                with open(self.log.name) as log:
                    raise AssertionError("the host ended:\n" + log.read())
            with open(self.log.name) as log:
                return "first complete face" in log.read() and self.window_at(X, Y)
        wait_for(up, "the calendar's first complete face", seconds=60)

    def window_at(self, x, y):
        """Whether a mapped window of the host has its top-left corner at x, y."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "orvendale-host.exe",
                              "getwindowgeometry", "--shell", "%@"], capture_output=True, text=True)
        places, place = [], {}
        for line in out.stdout.split():  # WINDOW=, X=, Y=, ... for each window in turn
            name, _, value = line.partition("=")
            if name == "WINDOW":
                place = {}
                places.append(place)
            place[name] = value
        return any(p.get("X") == str(x) and p.get("Y") == str(y) for p in places)

    def close(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def click(self, x, y, button=1):
        xdo("mousemove", x, y)
        xdo("click", button)

    def click_day(self, day):
        column, row = cell_of(day, TODAY)
        self.click(self.x + GRID_LEFT + (column - 1) * S + S // 2, self.y + row * S + S // 2)

    def box_window(self):
        """The X window of the shown box (where Windows says the box is), or None."""
        rect = subprocess.run([WINE, os.path.join(BIN, "e2e_box_text.exe"), "--rect"], capture_output=True,
                              text=True)
        if rect.returncode != 0:
            return None
        x, y, width, height = rect.stdout.split()
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "orvendale-host.exe",
                              "getwindowgeometry", "--shell", "%@"], capture_output=True, text=True)
        place = {}
        for line in out.stdout.split():
            name, _, value = line.partition("=")
            if name == "WINDOW":
                place = {}
            place[name] = value
            if (place.get("X"), place.get("Y"), place.get("WIDTH"), place.get("HEIGHT")) == (x, y, width, height):
                return place["WINDOW"]
        return None

    def box_focused(self):
        """Whether the shown box has the keyboard: keys typed now reach it."""
        out = subprocess.run([WINE, os.path.join(BIN, "e2e_box_text.exe"), "--focused"], capture_output=True)
        return out.returncode == 0

    def box_text(self):
        """The text of the reminder box while it is shown, else None."""
        out = subprocess.run([WINE, os.path.join(BIN, "e2e_box_text.exe")], capture_output=True)
        return out.stdout if out.returncode == 0 else None

    def open_day(self, day, text):
        """Clicks the day until its box shows `text`: the calendar learns of a reminder written a
        moment ago at its next refresh (every second), and until then opens the day's box empty.
        A box opened too early is left again, which stores nothing."""
        deadline = time.monotonic() + DEADLINE
        while True:
            self.click_day(day)
            wait_for(lambda: self.box_text() is not None, "the reminder box")
            shown = self.box_text()
            if shown == text:
                # Keys sent before the box has the keyboard go elsewhere. The test display has no
                # window manager to give the X keyboard focus to the window Windows made the
                # foreground one, so the scenario does what a window manager would.
                wait_for(self.box_focused, "the box to take the keyboard")
                box = wait_for(self.box_window, "the box's X window")
                xdo("windowfocus", "--sync", box)
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"the box of day {day} shows {shown!r}, not {text!r}")
            self.click(self.x + 80, self.y + 8)  # the month band: the box closes
            wait_for(lambda: self.box_text() is None, "the box to close")

    def type(self, text):
        """Types into the shown box and waits until the box holds what was typed at its end (the
        box's text is read in UTF-8)."""
        before = self.box_text() or b""
        xdo("type", "--delay", "30", text)
        wait_for(lambda: (self.box_text() or b"").endswith(text.encode()) and
                 len(self.box_text() or b"") >= len(before) + len(text.encode()), f"{text!r} in the box")

    def type_letters(self, text):
        """Types letters the keyboard has no key for, one at a time: xdotool maps each to a spare
        key for the moment, and when the machine is busy the key can reach Wine before the new
        mapping does and be lost on the way in. A letter that has not reached the box within a few
        seconds is typed again (a letter the box got is never typed twice); what the box then
        holds is what the file must get."""
        for letter in text:
            before = self.box_text() or b""
            wanted = before + letter.encode()
            for _ in range(6):
                xdo("type", "--delay", "30", letter)
                try:
                    wait_for(lambda: (self.box_text() or b"") == wanted, f"{letter!r} in the box", 4)
                    break
                except AssertionError:
                    if (self.box_text() or b"") != before:
                        raise
            else:
                raise AssertionError(f"{letter!r} never reached the box")

    def key(self, *keys):
        xdo("key", *keys)

    def wait_events(self, expected):
        """Until events.txt holds exactly `expected`; fails with what it holds then."""
        try:
            wait_for(lambda: self.events() == expected, "events.txt")
        except AssertionError:
            raise AssertionError(f"events.txt holds {self.events()!r}, not {expected!r}") from None

    def keeps_events(self, expected):
        """events.txt holds `expected` and still does after the calendar's next refresh: a change
        that is not made cannot be waited for."""
        until = time.monotonic() + 1.5
        while time.monotonic() < until:
            if self.events() != expected:
                raise AssertionError(f"events.txt changed to {self.events()!r}")
            time.sleep(0.1)

    def window_named(self, name):
        """The place (X, Y, WIDTH, HEIGHT) of the mapped window with that title, or None."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$",
                              "getwindowgeometry", "--shell", "%@"], capture_output=True, text=True)
        place = dict(line.partition("=")[::2] for line in out.stdout.split())
        return tuple(int(place[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")) if "X" in place else None

    def visible_windows(self):
        """Ids of the mapped X windows of this display."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], capture_output=True, text=True)
        return set(out.stdout.split())

    def events(self):
        with open(self.events_path, "rb") as f:
            return f.read()

    def trace(self):
        with open(self.trace_path, encoding="latin-1") as f:
            return f.read()

    def wait_trace(self, text, since):
        """Until the trace, from offset `since`, holds `text`; returns the offset after it."""
        def found():
            at = self.trace().find(text, since)
            return at + len(text) if at >= 0 else None
        return wait_for(found, f"{text} in the host's trace", seconds=2 * DEADLINE)

    def band_texts(self, trace):
        """The texts drawn in the bottom band (every second DrawTextDC of a drawing of the bands)."""
        texts = [line for line in trace.splitlines() if line.startswith("DrawTextDC(")]
        return [line.split('"')[1] for line in texts[1::2]]

    def setting(self, key):
        with open(self.settings, encoding="latin-1") as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                if name.lower() == key.lower():
                    return value
        return None


class Scenarios(unittest.TestCase):
    def setUp(self):
        self.day = 14
        self.key = f"{self.day}.{TODAY.month}.{TODAY.year}".encode()

    def run_calendar(self, events=b"", today=TODAY.isoformat(), files=None):
        app = Calendar(events, today, files)
        self.addCleanup(app.close)
        app.start()
        app.wait_for_face()
        return app

    def test_write_change_and_delete_a_reminder(self):
        app = self.run_calendar(b"1.1.2000 kept\r\n")
        app.open_day(self.day, b"")
        app.type("Dentist at 10")
        app.key("Return")
        app.wait_events(b"1.1.2000 kept\r\n" + self.key + b" Dentist at 10\r\n")

        app.open_day(self.day, b"Dentist at 10")
        app.key("ctrl+End")
        app.type(" sharp")
        app.key("Return")
        app.wait_events(b"1.1.2000 kept\r\n" + self.key + b" Dentist at 10 sharp\r\n")

        app.open_day(self.day, b"Dentist at 10 sharp")
        app.key("ctrl+Home")
        app.key("Return")  # Enter at the very start deletes
        app.wait_events(b"1.1.2000 kept\r\n")

    def test_enter_in_a_filled_box_keeps_the_reminder(self):
        events = b"1.1.2000 kept\r\n" + self.key + b" Dentist at 10\r\n"
        app = self.run_calendar(events)
        app.open_day(self.day, b"Dentist at 10")
        app.key("Return")  # the natural OK: the caret waits at the end of the text
        wait_for(lambda: app.box_text() is None, "the box to close")
        app.keeps_events(events)

    def test_shift_enter_adds_a_second_reminder_to_a_day(self):
        events = b"1.1.2000 kept\r\n" + self.key + b" Dentist at 10\r\n"
        app = self.run_calendar(events)
        app.open_day(self.day, b"Dentist at 10")
        app.key("shift+Return")  # a new line: a second reminder of the day
        app.type("Birthday cake")
        app.key("Return")
        app.wait_events(events + self.key + b" Birthday cake\r\n")

    def test_pointing_at_a_day_shows_its_reminder_in_the_band(self):
        app = self.run_calendar(b"3.12.2026 Haircut\r\n11.12.2026 Today's own\r\n")
        mark = len(app.trace())
        column, row = cell_of(3, TODAY)
        xdo("mousemove", X + GRID_LEFT + (column - 1) * S + S // 2, Y + row * S + S // 2)
        mark = app.wait_trace('"3 December: Haircut"', mark)
        # The refreshes while the pointer rests there keep showing that day.
        mark = app.wait_trace("Redraw()", app.wait_trace("LoadImageEx(", mark))
        self.assertEqual(app.band_texts(app.trace())[-1], "3 December: Haircut")
        xdo("mousemove", X + 400, Y + 400)  # off the calendar: today's reminder comes back
        app.wait_trace('"Today\'s own"', mark)

    def test_the_days_notice_shows_beside_the_calendar_until_clicked_away(self):
        events = b"11.12.2026 Dentist\r\n11.*.* Gym\r\n3.12.2026 Not today\r\n"
        app = self.run_calendar(events)
        title = "Today, 11 December"
        x, y, width, height = wait_for(lambda: app.window_named(title), "the day's notice")
        # Beside the calendar (its left edge at the calendar's right edge, 168 pixels of skin),
        # level with its top.
        self.assertEqual((x, y), (X + 168, Y))
        app.click(x + width // 2, y + height // 2)
        wait_for(lambda: app.window_named(title) is None, "the notice to close")
        state = os.path.join(app.plugin_dir, "notices.state")

        def seen():
            if not os.path.exists(state):
                return None
            with open(state, "rb") as f:
                kept = f.read()
            return kept if b"\nseen\n" in kept else None
        kept = wait_for(seen, "the notice marked seen")
        app.close()
        # Started again on the same day with the same files: the calendar is there, the notice not.
        again = self.run_calendar(events, files={"notices.state": kept})
        mark = again.wait_trace("Redraw()", 0)
        again.wait_trace("Redraw()", mark)  # two refreshes: the first look at the day is past
        self.assertIsNone(again.window_named(title))

    def test_the_face_follows_the_date_over_midnight(self):
        # A clock that starts a few seconds before the end of January 2027 and runs on: the face
        # is built for January, then again for February.
        app = self.run_calendar(b"", today="2027-01-31T23:59:54")
        app.wait_trace('"February"', app.wait_trace('"January"', 0))
        wait_for(lambda: app.window_at(X, Y), "the calendar at its place")
        # February 2027 begins on a Monday: the 28th is in column 7 of row 4, where January's
        # layout showed the 31st; it stores the 28th of February.
        app.click(X + GRID_LEFT + 6 * S + S // 2, Y + 4 * S + S // 2)
        wait_for(lambda: app.box_text() is not None, "the reminder box")
        app.type("End of the month")
        app.key("Return")
        app.wait_events(b"28.2.2027 End of the month\r\n")

    def test_a_held_file_keeps_its_reminders(self):
        # Another program holds events.txt open for writing, as editors and sync tools do: the face
        # keeps showing the reminders, the day's box opens with its text, and Enter there, after
        # the other program has let go, leaves the reminder as it was.
        events = b"1.1.2000 kept\r\n" + self.key + b" Dentist at 10\r\n"
        app = self.run_calendar(events)
        holder = subprocess.Popen([WINE, os.path.join(BIN, "e2e_hold.exe"), winpath(app.events_path), "4"],
                                  stdout=subprocess.PIPE)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        mark = app.wait_trace("Redraw()", app.wait_trace("LoadImageEx(", len(app.trace())))
        app.wait_trace("Redraw()", app.wait_trace("LoadImageEx(", mark))  # two refreshes while held
        app.open_day(self.day, b"Dentist at 10")
        holder.wait(DEADLINE)
        app.key("Return")
        wait_for(lambda: app.box_text() is None, "the box to close")
        app.keeps_events(events)

    def test_letters_typed_into_a_utf8_file_are_stored_in_utf8(self):
        # A file as a current text editor saves it: UTF-8 without a mark. What the person types
        # in the box is stored in UTF-8 too, and the other line keeps its bytes.
        other = "1.12.2026 Café crème\r\n".encode()
        app = self.run_calendar(other)
        app.open_day(self.day, b"")
        app.type_letters("Grüße & Küsse")
        app.key("Return")
        app.wait_events(other + self.key + " Grüße & Küsse\r\n".encode())

    def test_greek_and_an_emoji_typed_into_a_utf8_file_are_stored_whole(self):
        # Typed on the keyboard (xdotool maps each letter to a key of its own for the moment),
        # through the host's loop, which reads its messages with the code page calls: the box keeps
        # the letters the code page (Windows-1252) lacks, and the file gets them as typed. (A key
        # xdotool maps while the box is just taking the keyboard can reach Wine before the new
        # mapping does, and is lost on the way in: a plain letter goes first, and the others one
        # at a time.)
        other = "\ufeff1.12.2026 Café\r\n".encode()
        app = self.run_calendar(other)
        app.open_day(self.day, b"")
        app.type("Gift: ")
        app.type_letters("Ωμέγα 🎂 x")
        app.key("Return")
        app.wait_events(other + self.key + " Gift: Ωμέγα 🎂 x\r\n".encode())

    def test_a_birthday_made_to_repeat_shows_next_year(self):
        # The right-click menu over the day turns its reminder into one that comes back every year
        # ("14.12.*"); a year later the calendar shows it on the day, and marks the day.
        app = self.run_calendar(self.key + b" Anna's birthday\r\n")
        column, row = cell_of(self.day, TODAY)
        x, y = X + GRID_LEFT + (column - 1) * S + S // 2, Y + row * S + S // 2
        def menu_open():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "orvendale-host.exe"],
                                 capture_output=True, text=True)
            return len(out.stdout.split()) >= 2  # the calendar and its menu
        app.click(x, y, button=3)
        wait_for(menu_open, "the day's menu")
        app.click(x + 30, y + 10)  # its first item, "Every year on 14 December"
        app.wait_events(b"14.12.* Anna's birthday\r\n")
        events = app.events()
        app.close()

        xdo("mousemove", X + 400, Y + 400)  # off the calendar: a day pointed at shows its own date
        next_year = self.run_calendar(events, today="2027-12-14")
        next_year.wait_trace('"Anna\'s birthday"', 0)  # today's reminder in the band

    def test_the_wheel_shows_next_month_and_its_day_takes_a_reminder(self):
        # A notch of the real wheel towards the person (X button 5) over the calendar shows January
        # 2027; its 15th (a Friday, column 5 of row 3) stores under January's key.
        app = self.run_calendar(b"")
        mark = len(app.trace())
        xdo("mousemove", X + 80, Y + 100)
        xdo("click", 5)
        app.wait_trace('"January 2027"', mark)
        wait_for(lambda: app.window_at(X, Y), "the calendar at its place")
        app.click(X + GRID_LEFT + 4 * S + S // 2, Y + 3 * S + S // 2)
        wait_for(lambda: app.box_text() is not None, "the reminder box")
        wait_for(app.box_focused, "the box to take the keyboard")
        xdo("windowfocus", "--sync", wait_for(app.box_window, "the box's X window"))
        app.type("Dentist")
        app.key("Return")
        app.wait_events(b"15.1.2027 Dentist\r\n")
        # And a notch away from the person (button 4) goes back to December.
        mark = len(app.trace())
        xdo("mousemove", X + 80, Y + 100)
        xdo("click", 4)
        app.wait_trace('"December"', mark)

    def test_enter_in_the_empty_box_deletes(self):
        app = self.run_calendar(self.key + b" old text\r\n")
        app.open_day(self.day, b"old text")
        # Select everything from the end back to the start and delete it (Ctrl+A does not select
        # all in Wine's edit control); the caret is then at the start of an empty box.
        app.key("ctrl+End")
        app.key("shift+ctrl+Home")
        app.key("BackSpace")
        wait_for(lambda: app.box_text() == b"", "the box to be empty")
        app.key("Return")
        app.wait_events(b"")

    def test_leaving_the_box_stores_nothing(self):
        app = self.run_calendar(b"")
        app.open_day(self.day, b"")
        app.type("not stored")
        app.click(X + 80, Y + 8)  # the month band: outside the grid, focus leaves the box
        wait_for(lambda: app.box_text() is None, "the box to be hidden")
        app.key("Return")
        app.keeps_events(b"")

    def test_menu_asks_the_host_for_the_settings_dialog(self):
        app = self.run_calendar(b"")
        app.click(X + 80, Y + 8, button=3)  # the menu opens at the pointer
        def menu_open():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "orvendale-host.exe"],
                                 capture_output=True, text=True)
            return len(out.stdout.split()) >= 2  # the calendar and its menu
        wait_for(menu_open, "the calendar's menu")
        app.click(X + 80 + 20, Y + 8 + 10)  # its only item, "Setup calendar"

        def dialog():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Calendar settings"],
                                   capture_output=True, text=True)
            return found.stdout.split()
        shown = wait_for(dialog, "the host's settings dialog for the plug-in")
        app.key("Escape")  # Cancel: nothing changes
        wait_for(lambda: not set(shown) & set(dialog()), "the dialog to close")
        self.assertEqual(app.setting("XPos"), str(X))

    def test_moving_the_window_stores_its_position(self):
        app = self.run_calendar(b"")
        xdo("mousemove", X + 80, Y + 8)
        xdo("mousedown", 1)
        for step in range(1, 6):
            xdo("mousemove", X + 80 + 10 * step, Y + 8 + 8 * step)
            time.sleep(0.05)  # pointer motion spread out as a hand moves it
        xdo("mouseup", 1)
        wait_for(lambda: (app.setting("XPos"), app.setting("YPos")) == (str(X + 50), str(Y + 40)),
                 "the new position in the settings file")
        # Clicks follow the window to its new place at once.
        app.x, app.y = X + 50, Y + 40
        app.open_day(self.day, b"")
        app.type("moved")
        app.key("Return")
        app.wait_events(self.key + b" moved\r\n")

    def test_a_subscribed_calendar_shows_its_holiday_on_its_day(self):
        # A calendar served on 127.0.0.1, subscribed to with orvendale-events beside events.txt
        # while the host runs: the host shows its holiday on the 24th, named after the calendar.
        feast = (b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n"
                 b"UID:yule@test\r\nDTSTART;VALUE=DATE:20261224\r\nSUMMARY:Yule\r\n"
                 b"END:VEVENT\r\nEND:VCALENDAR\r\n")

        class Serve(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/calendar")
                self.send_header("Content-Length", str(len(feast)))
                self.end_headers()
                self.wfile.write(feast)

            def log_message(self, *args):
                pass

        server = http.server.HTTPServer(("127.0.0.1", 0), Serve)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        app = self.run_calendar(b"11.12.2026 Today's own\r\n")
        url = f"http://127.0.0.1:{server.server_address[1]}/feast.ics"
        run = subprocess.run([WINE, os.path.join(BIN, "orvendale-events.exe"), "subscribe", "Feast", url],
                             cwd=app.plugin_dir, capture_output=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(os.path.join(app.plugin_dir, "orvendale.ini"), "rb") as f:
            self.assertIn(url.encode(), f.read())
        column, row = cell_of(24, TODAY)

        def shown():
            # The band follows the pointer onto a day that has something: pointed at again (from
            # the 25th, so that the pointer never leaves the window) until the calendar has fetched
            # the holiday and the 24th has it.
            xdo("mousemove", X + GRID_LEFT + column * S + S // 2, Y + row * S + S // 2)
            xdo("mousemove", X + GRID_LEFT + (column - 1) * S + S // 2, Y + row * S + S // 2)
            time.sleep(0.3)
            return '"24 December: Feast: Yule"' in app.trace()
        wait_for(shown, "the holiday in the band", seconds=2 * DEADLINE)
        self.assertEqual(app.events(), b"11.12.2026 Today's own\r\n")

    def test_the_box_changes_only_the_lines_the_person_changed(self):
        # The 14th's box shows the day's lines; the person deletes the first line, changes another
        # and presses Enter. Each line keeps its own key and place; a new line on a day goes before
        # an end-of-file mark, and what follows the mark stays.
        rows = [  # the day's lines, the box, the line (after the first) that gets " X", the result
            (b"14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n", b"Dentist\r\nAnna birthday", 0,
             b"14.12.* Anna birthday X\r\n"),
            (b"14.12.2026 Dentist\r\n14.*.* Pay rent\r\n", b"Dentist\r\nPay rent", 0,
             b"14.*.* Pay rent X\r\n"),
            (b"14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n14.*.* Pay rent\r\n",
             b"Dentist\r\nAnna birthday\r\nPay rent", 0,
             b"14.12.* Anna birthday X\r\n14.*.* Pay rent\r\n"),
            (b"14.12.2026 A\r\n14.12.2026 B\r\n14.12.* Y\r\n", b"A\r\nB\r\nY", 1,
             b"14.12.2026 B\r\n14.12.* Y X\r\n"),
        ]
        first = b"1.12.2026 first\r\n"
        app = self.run_calendar(first + rows[0][0])

        def box_lines():
            # Read from outside, Wine's edit control gives a line break as CR CR LF.
            return (app.box_text() or b"").replace(b"\r\r\n", b"\r\n").split(b"\r\n")

        for events, shown, changed, after in rows:
            with open(app.events_path, "wb") as f:
                f.write(first + events)
            deadline = time.monotonic() + DEADLINE
            while True:  # as open_day, with the box's lines as they are
                app.click_day(self.day)
                wait_for(lambda: app.box_text() is not None, "the reminder box")
                if box_lines() == shown.split(b"\r\n"):
                    break
                self.assertLess(time.monotonic(), deadline, f"the box shows {app.box_text()!r}")
                app.click(app.x + 80, app.y + 8)
                wait_for(lambda: app.box_text() is None, "the box to close")
            wait_for(app.box_focused, "the box to take the keyboard")
            xdo("windowfocus", "--sync", wait_for(app.box_window, "the box's X window"))
            # The first line goes: from the start, Shift+Down selects it with its line break.
            app.key("ctrl+Home")
            app.key("shift+Down")
            app.key("Delete")
            lines = shown.split(b"\r\n")[1:]
            wait_for(lambda: box_lines() == lines, "the first line gone")
            # " X" at the end of a line.
            app.key("ctrl+Home")
            for _ in range(changed):
                app.key("Down")
            app.key("End")
            xdo("type", "--delay", "30", " X")
            lines[changed] += b" X"
            wait_for(lambda: box_lines() == lines, "' X' in the box")
            app.key("Return")
            app.wait_events(first + after)

        # A day without a reminder in a file with an end-of-file mark: its new line comes before the
        # mark, and the mark and both lines after it stay.
        tail = b"\x1a5.12.2026 after the mark\r\n6.12.2026 tail\r\n"
        with open(app.events_path, "wb") as f:
            f.write(b"3.12.2026 before\r\n" + tail)
        app.open_day(self.day, b"")
        app.type(" X")
        app.key("Return")
        app.wait_events(b"3.12.2026 before\r\n" + self.key + b"  X\r\n" + tail)

    def test_ctrl_a_selects_the_whole_box(self):
        # A person empties a day with Ctrl+A and Delete, then Enter.
        app = self.run_calendar(b"1.1.2000 kept\r\n" + self.key + b" Dentist\r\n")
        app.open_day(self.day, b"Dentist")
        app.key("ctrl+a")
        app.key("Delete")
        wait_for(lambda: app.box_text() == b"", "the box to be empty")
        app.key("Return")
        app.wait_events(b"1.1.2000 kept\r\n")

    def test_greek_and_cyrillic_are_drawn_whole(self):
        # Today's reminder in Greek, and a calendar from elsewhere (a file beside events.txt) with
        # a Cyrillic holiday today: the band is drawn with every letter (the plug-in's own drawing
        # of the text, traced beside the host's calls), and the host is handed no "?" for it.
        greek, cyrillic = "Ωμέγα", "Ёлка"
        feast = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n"
                 "UID:ny@test\r\nDTSTART;VALUE=DATE:20261211\r\nSUMMARY:" + cyrillic +
                 "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n").encode()
        app = Calendar(("\ufeff11.12.2026 " + greek + "\r\n").encode(), files={"feast.ics": feast})
        self.addCleanup(app.close)
        with open(os.path.join(app.plugin_dir, "orvendale.ini"), "wb") as f:
            f.write(b"[calendar:F]\r\nurl=" + winpath(os.path.join(app.plugin_dir, "feast.ics")).encode() +
                    b"\r\n")
        app.start()
        app.wait_for_face()
        xdo("mousemove", X + 400, Y + 400)  # off the calendar: the band shows today's
        band = greek + " · F: " + cyrillic
        app.wait_trace('DrawTextW("' + band.encode().decode("latin-1") + '"', 0)
        hosted = [line for line in app.trace().splitlines() if line.startswith("DrawTextDC(")]
        self.assertEqual([line for line in hosted if "?" in line], [])
        # Pointing at the day: its date, then the same texts (as many as the band holds).
        column, row = cell_of(11, TODAY)
        mark = len(app.trace())
        xdo("mousemove", X + GRID_LEFT + (column - 1) * S + S // 2, Y + row * S + S // 2)
        app.wait_trace('DrawTextW("11 December: ' + greek.encode().decode("latin-1"), mark)


if __name__ == "__main__":
    outcome = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    # A scenario that was skipped proved nothing: the run passes only when every one ran and passed.
    sys.exit(0 if outcome.wasSuccessful() and outcome.testsRun > 0 and not outcome.skipped else 1)
