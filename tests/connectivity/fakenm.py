#!/usr/bin/python3
"""A stand-in for NetworkManager on a private bus: the few objects, properties and methods the
dial-up component uses. Usage: fakenm.py <bus address> <connections as JSON>, each connection
{"id", "type", "active", "address", "gateway"}. The test steers it through org.velmora.FakeNM
on /org/freedesktop/NetworkManager: SetActive(id, on) and Calls() (what clients asked for)."""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NM = "org.freedesktop.NetworkManager"
BASE = "/org/freedesktop/NetworkManager"
PROPS = "org.freedesktop.DBus.Properties"
CONTROL = "org.velmora.FakeNM"


class PropertyObject(dbus.service.Object):
    def __init__(self, bus, path, interface, properties):
        super().__init__(bus, path)
        self.interface = interface
        self.properties = properties

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != self.interface:
            raise dbus.exceptions.DBusException("no such interface", name="org.freedesktop.DBus.Error.UnknownInterface")
        return self.properties()

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Manager(PropertyObject):
    def __init__(self, bus, connections):
        super().__init__(bus, BASE, NM, self.manager_properties)
        self.bus = bus
        self.connections = connections
        self.calls = []
        self.serial = 0
        self.settings = SettingsRoot(bus, self)
        for n, c in enumerate(connections):
            c["settings"] = SettingsConnection(bus, "%s/Settings/%d" % (BASE, n), c)
            c["objects"] = None
            if c.get("active"):
                self.activate(c)

    def manager_properties(self):
        paths = [c["objects"][0].__dbus_object_path__ for c in self.connections if c["objects"]]
        return {"ActiveConnections": dbus.Array(paths, signature="o"), "State": dbus.UInt32(70)}

    def activate(self, c):
        if c["objects"]:
            return c["objects"][0].__dbus_object_path__
        self.serial += 1
        ip4 = PropertyObject(self.bus, "%s/IP4Config/%d" % (BASE, self.serial), NM + ".IP4Config",
                             lambda: {"AddressData": dbus.Array([dbus.Dictionary(
                                 {"address": c["address"], "prefix": dbus.UInt32(32)}, signature="sv")],
                                 signature="a{sv}"), "Gateway": c.get("gateway", "")})
        active = PropertyObject(self.bus, "%s/ActiveConnection/%d" % (BASE, self.serial), NM + ".Connection.Active",
                                lambda: {"Id": c["id"], "Type": c["type"], "State": dbus.UInt32(2),
                                         "Ip4Config": dbus.ObjectPath(ip4.__dbus_object_path__),
                                         "Vpn": c["type"] == "vpn"})
        c["objects"] = (active, ip4)
        return active.__dbus_object_path__

    def deactivate(self, c):
        if c["objects"]:
            for o in c["objects"]:
                o.remove_from_connection()
            c["objects"] = None

    def changed(self):
        self.StateChanged(dbus.UInt32(70))
        self.PropertiesChanged(NM, {"ActiveConnections": self.manager_properties()["ActiveConnections"]}, [])

    def by_id(self, name):
        return next(c for c in self.connections if c["id"] == name)

    @dbus.service.signal(NM, signature="u")
    def StateChanged(self, state):
        pass

    @dbus.service.method(NM, in_signature="o", out_signature="")
    def DeactivateConnection(self, path):
        for c in self.connections:
            if c["objects"] and c["objects"][0].__dbus_object_path__ == path:
                self.calls.append("deactivate " + c["id"])
                self.deactivate(c)
                self.changed()
                return
        raise dbus.exceptions.DBusException("not active", name=NM + ".ConnectionNotActive")

    @dbus.service.method(NM, in_signature="ooo", out_signature="o")
    def ActivateConnection(self, settings, device, specific):
        for c in self.connections:
            if c["settings"].__dbus_object_path__ == settings:
                self.calls.append("activate " + c["id"])
                path = self.activate(c)
                self.changed()
                return dbus.ObjectPath(path)
        raise dbus.exceptions.DBusException("unknown connection", name=NM + ".UnknownConnection")

    @dbus.service.method(CONTROL, in_signature="sb", out_signature="")
    def SetActive(self, name, on):
        c = self.by_id(name)
        self.activate(c) if on else self.deactivate(c)
        self.changed()

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Calls(self):
        return self.calls


class SettingsRoot(dbus.service.Object):
    def __init__(self, bus, manager):
        super().__init__(bus, BASE + "/Settings")
        self.manager = manager

    @dbus.service.method(NM + ".Settings", in_signature="", out_signature="ao")
    def ListConnections(self):
        return [c["settings"].__dbus_object_path__ for c in self.manager.connections]


class SettingsConnection(dbus.service.Object):
    def __init__(self, bus, path, connection):
        super().__init__(bus, path)
        self.entry = connection

    @dbus.service.method(NM + ".Settings.Connection", in_signature="", out_signature="a{sa{sv}}")
    def GetSettings(self):
        return {"connection": {"id": self.entry["id"], "type": self.entry["type"]}}


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    manager = Manager(bus, json.loads(sys.argv[2]))
    # the name last: once it is there, every object is
    name = dbus.service.BusName(NM, bus)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
