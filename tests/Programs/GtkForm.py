#!/usr/bin/python3
# A small GTK 3 form that tests read through the accessibility bus, as the
# user's GTK applications would be read: a field named by a separate label,
# fields that labels only sit beside (a grid of rows, a caption above), as
# most dialogs have them, a check box, a button and a list, and a block of
# fifty fields for the focus flood. It is driven over its standard input, one command a line, and
# answers each command with one line on standard output once the command has
# been carried out:
#
#   focus <entry|note|reference|postcode|check|button|list>
#                                     give a control the focus
#   title <text>                      set the window title
#   text <text>                       set the labelled entry's text
#   check <0|1>                       clear or tick the check box
#   clicks                            how often the button was clicked
#   where <control|window>            "x y width height" on the screen (the
#                                     window: its client area, without the
#                                     window manager's frame)
#   flood <seconds>                   for that long, move the focus among the
#                                     fifty fields every 3 ms and change their
#                                     texts; answers at once
#   flooding                          "yes" while a flood runs, else "no"
#   quit
#
# It prints "ready <pid>" once its window is shown and has the focus.
# Unknown commands answer "error <command>".
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

FLOOD_FIELDS = 50
FLOOD_STEP_MS = 3


class GtkForm:
    def __init__(self):
        self.window = Gtk.Window(title="Order form")
        self.window.set_default_size(640, 640)
        self.window.move(80, 80)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        box.set_border_width(8)
        self.window.add(box)

        row = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=6)
        label = Gtk.Label(label="Customer name")
        self.entry = Gtk.Entry()
        # What makes the label the entry's name for assistive technology.
        label.set_mnemonic_widget(self.entry)
        row.pack_start(label, False, False, 0)
        row.pack_start(self.entry, True, True, 0)
        box.pack_start(row, False, False, 0)

        # Not linked to their labels: the labels merely sit left of them.
        rows = Gtk.Grid(row_spacing=6, column_spacing=12)
        self.note = Gtk.Entry()
        self.reference = Gtk.Entry()
        for index, (text, field) in enumerate((("Delivery note", self.note), ("Reference", self.reference))):
            rows.attach(Gtk.Label(label=text, xalign=0), 0, index, 1, 1)
            rows.attach(field, 1, index, 1, 1)
        box.pack_start(rows, False, False, 0)
        # A caption over its field, equally unlinked.
        captioned = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
        captioned.pack_start(Gtk.Label(label="Postcode", xalign=0), False, False, 0)
        self.postcode = Gtk.Entry()
        captioned.pack_start(self.postcode, False, False, 0)
        box.pack_start(captioned, False, False, 0)

        self.check = Gtk.CheckButton(label="Send invoice")
        box.pack_start(self.check, False, False, 0)
        self.button = Gtk.Button(label="Submit order")
        self.clicks = 0
        self.button.connect("clicked", self.on_clicked)
        box.pack_start(self.button, False, False, 0)

        self.list = Gtk.ListBox()
        for name in ("Alpha", "Beta", "Gamma"):
            self.list.add(Gtk.Label(label=name))
        box.pack_start(self.list, False, False, 0)

        grid = Gtk.Grid(row_spacing=2, column_spacing=2)
        self.fields = []
        for index in range(FLOOD_FIELDS):
            field = Gtk.Entry()
            field.set_width_chars(6)
            field.set_text("Field %d" % index)
            grid.attach(field, index % 10, index // 10, 1, 1)
            self.fields.append(field)
        box.pack_start(grid, False, False, 0)

        self.controls = {"entry": self.entry, "note": self.note, "reference": self.reference,
                         "postcode": self.postcode, "check": self.check, "button": self.button, "list": self.list}
        self.flood_until = 0.0
        self.flood_step = 0
        self.announced = False
        self.window.connect("focus-in-event", self.on_focus_in)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()
        self.window.present()

    def on_clicked(self, _button):
        self.clicks += 1

    def on_focus_in(self, _window, _event):
        if not self.announced:
            self.announced = True
            GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.on_input)
            answer("ready %d" % os.getpid())
        return False

    def on_input(self, _source, _condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        reply = self.run(line.rstrip("\n"))
        # Let GTK finish what the command set off (focus, layout) first.
        while Gtk.events_pending():
            Gtk.main_iteration_do(False)
        answer(reply)
        return True

    def run(self, line):
        command, _, argument = line.partition(" ")
        if command == "focus" and argument in self.controls:
            self.controls[argument].grab_focus()
            return "ok"
        if command == "title":
            self.window.set_title(argument)
            return "ok"
        if command == "text":
            self.entry.set_text(argument)
            return "ok"
        if command == "check" and argument in ("0", "1"):
            self.check.set_active(argument == "1")
            return "ok"

        if command == "where":
            return self.where(argument)
        if command == "flood":
            self.flood_until = time.monotonic() + float(argument)
            GLib.timeout_add(FLOOD_STEP_MS, self.flood)
            return "ok"
        if command == "flooding":
            return "yes" if time.monotonic() < self.flood_until else "no"
        if command == "clicks":
            return str(self.clicks)
        if command == "quit":
            Gtk.main_quit()
            return "ok"
        return "error " + line

    def where(self, name):
        gdk_window = self.window.get_window()
        origin = gdk_window.get_origin()
        if name == "window":
            return "%d %d %d %d" % (origin.x, origin.y, gdk_window.get_width(), gdk_window.get_height())
        widget = self.controls.get(name)
        if widget is None:
            return "error where " + name
        x, y = widget.translate_coordinates(self.window, 0, 0)
        allocation = widget.get_allocation()
        return "%d %d %d %d" % (origin.x + x, origin.y + y, allocation.width, allocation.height)

    def flood(self):
        if time.monotonic() >= self.flood_until:
            return False
        field = self.fields[self.flood_step % FLOOD_FIELDS]
        field.grab_focus()
        field.set_text("Field %d step %d" % (self.flood_step % FLOOD_FIELDS, self.flood_step))
        self.flood_step += 1
        return True


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


if __name__ == "__main__":
    form = GtkForm()
    Gtk.main()
