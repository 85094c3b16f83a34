#!/usr/bin/env python3
"""A minimal MCP client over the streamable HTTP transport, standard library only.

Speaks to the program's MCP server on 127.0.0.1: initialize, the initialized notification,
tools/list and tools/call, each run in a session of its own, which it ends (DELETE) when done.
The port and the API key come from the program's settings file ([MCP] PORT and APIKEY; by
default $XDG_DATA_HOME/orvane/ini/orvane.ini, else ~/.local/share/orvane/ini/orvane.ini)
unless given.
As a module: `with McpClient.from_settings() as client: client.call(name, arguments)`, or
McpClient(port, api_key) and close() when done.
From the shell:

    mcp_client.py list
    mcp_client.py call read-var '{"name": "g_counter"}'
    mcp_client.py --settings /path/to/orvane.ini --port 8765 call read-var-list '{"names": ["g_counter"]}'
"""
import argparse
import configparser
import http.client
import json
import os
import sys

PROTOCOL_VERSION = "2025-03-26"
DEFAULT_PORT = 9124


class McpError(Exception):
    pass


def default_settings_file():
    """Where the program keeps its settings: the [MCP] section holds PORT and APIKEY."""
    base = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(base, "orvane", "ini", "orvane.ini")


def read_settings(path=None):
    """(port, api_key) from the settings file; None for what it does not say."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    try:
        parser.read(path or default_settings_file(), encoding="utf-8")
    except configparser.Error:
        return None, None
    if not parser.has_section("MCP"):
        return None, None
    section = parser["MCP"]
    port = section.get("PORT")
    key = section.get("APIKEY", "").strip().strip('"') or None
    return (int(port) if port and port.isdigit() else None), key


class McpClient:
    def __init__(self, port, api_key="", timeout=30.0):
        self.port = int(port)
        self.api_key = api_key or ""
        self.timeout = timeout
        self.session_id = None
        self._next_id = 1
        self._initialize_params = None

    @classmethod
    def from_settings(cls, path=None, port=None, timeout=30.0):
        """A client with the port and key of the program's settings file."""
        settings_port, key = read_settings(path)
        return cls(port or settings_port or DEFAULT_PORT, key or "", timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Ends the session, as a client that is done should: the server keeps a bounded number
        of sessions, and one left open takes a place until it idles out."""
        if self.session_id is None:
            return
        try:
            self._send("DELETE", None)
        except OSError:
            pass
        self.session_id = None
        self._initialize_params = None

    def _post(self, body):
        return self._send("POST", body)

    def _send(self, method, body):
        # The server answers one request per connection.
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout)
        data = json.dumps(body).encode("utf-8") if body is not None else b""
        headers = {
            "Accept": "application/json, text/event-stream",
            "Host": "127.0.0.1:%d" % self.port,
        }
        if body is not None:
            headers["Content-Type"] = "application/json"
            headers["Content-Length"] = str(len(data))
        if self.api_key:
            headers["Authorization"] = "Bearer " + self.api_key
        if self.session_id:
            headers["Mcp-Session-Id"] = self.session_id
        try:
            conn.putrequest(method, "/mcp", skip_host=True, skip_accept_encoding=True)
            for name, value in headers.items():
                conn.putheader(name, value)
            conn.endheaders(data if body is not None else None)
            response = conn.getresponse()
            payload = response.read()
            session = response.getheader("Mcp-Session-Id")
            if session:
                self.session_id = session
            return response.status, payload
        finally:
            conn.close()

    def _request(self, method, params=None):
        if method != "initialize" and self.session_id is None:
            # Every request but initialize belongs to a session: open one first.
            self.initialize()
        request_id = self._next_id
        self._next_id += 1
        body = {"jsonrpc": "2.0", "id": request_id, "method": method}
        if params is not None:
            body["params"] = params
        status, payload = self._post(body)
        if status == 404 and method != "initialize" and self._initialize_params is not None:
            # The server ended the session (it keeps a bounded number): start a new one and
            # send the request again in it.
            self.initialize()
            status, payload = self._post(body)
        if status != 200:
            raise McpError("HTTP %d: %s" % (status, payload.decode("utf-8", "replace")))
        message = _decode(payload)
        if "error" in message:
            raise McpError(json.dumps(message["error"], ensure_ascii=False))
        return message.get("result")

    def initialize(self):
        self.session_id = None
        self._initialize_params = {
            "protocolVersion": PROTOCOL_VERSION,
            "capabilities": {},
            "clientInfo": {"name": "mcp_client.py", "version": "1.0"},
        }
        result = self._request("initialize", self._initialize_params)
        status, payload = self._post({"jsonrpc": "2.0", "method": "notifications/initialized"})
        if status not in (200, 202, 204):
            raise McpError("initialized notification: HTTP %d %s" % (status, payload[:200]))
        return result

    def list_tools(self):
        return self._request("tools/list", {}).get("tools", [])

    def call(self, name, arguments=None):
        """The tool's result object; raises McpError on a protocol error."""
        return self._request("tools/call", {"name": name, "arguments": arguments or {}})

    def call_json(self, name, arguments=None):
        """The JSON the tool put in its first text content, and whether it reported an error."""
        result = self.call(name, arguments)
        text = ""
        for item in result.get("content", []):
            if item.get("type") == "text":
                text = item.get("text", "")
                break
        try:
            value = json.loads(text) if text else None
        except ValueError:
            value = text
        return value, bool(result.get("isError"))


def _decode(payload):
    text = payload.decode("utf-8")
    stripped = text.lstrip()
    if stripped.startswith("{"):
        return json.loads(stripped)
    # An event stream: the last "data:" line carries the answer.
    data = [line[5:].strip() for line in text.splitlines() if line.startswith("data:")]
    if not data:
        raise McpError("no JSON in the answer: " + text[:200])
    return json.loads(data[-1])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--settings", help="the program's settings file (default: %s)" % default_settings_file())
    parser.add_argument("--port", type=int, help="the MCP port (default: the settings file's, else %d)" % DEFAULT_PORT)
    parser.add_argument("--key", default="", help="the API key (default: the settings file's)")
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("list")
    call = sub.add_parser("call")
    call.add_argument("tool")
    call.add_argument("arguments", nargs="?", default="{}")
    args = parser.parse_args(argv)

    client = McpClient.from_settings(args.settings, args.port)
    if args.key:
        client.api_key = args.key
    try:
        with client:
            client.initialize()
            if args.command == "list":
                for tool in client.list_tools():
                    print(tool.get("name"))
            else:
                print(json.dumps(client.call(args.tool, json.loads(args.arguments)),
                                 ensure_ascii=False, indent=2))
    except (McpError, OSError, ValueError) as error:
        print("mcp_client: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
