#!/usr/bin/env python3
"""A minimal MCP client over the streamable HTTP transport, standard library only.

Speaks to the program's MCP server on 127.0.0.1: initialize, the initialized notification,
tools/list and tools/call. As a module: McpClient(port, api_key).call(name, arguments).
From the shell:

    mcp_client.py --port 8765 --key KEY list
    mcp_client.py --port 8765 --key KEY call read-var '{"names": ["g_counter"]}'
"""
import argparse
import http.client
import json
import sys

PROTOCOL_VERSION = "2025-03-26"


class McpError(Exception):
    pass


class McpClient:
    def __init__(self, port, api_key="", timeout=30.0):
        self.port = int(port)
        self.api_key = api_key
        self.timeout = timeout
        self.session_id = None
        self._next_id = 1

    def _post(self, body):
        # The server answers one request per connection.
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout)
        data = json.dumps(body).encode("utf-8")
        headers = {
            "Content-Type": "application/json",
            "Accept": "application/json, text/event-stream",
            "Host": "127.0.0.1:%d" % self.port,
            "Content-Length": str(len(data)),
        }
        if self.api_key:
            headers["Authorization"] = "Bearer " + self.api_key
        if self.session_id:
            headers["Mcp-Session-Id"] = self.session_id
        try:
            conn.putrequest("POST", "/mcp", skip_host=True, skip_accept_encoding=True)
            for name, value in headers.items():
                conn.putheader(name, value)
            conn.endheaders(data)
            response = conn.getresponse()
            payload = response.read()
            session = response.getheader("Mcp-Session-Id")
            if session:
                self.session_id = session
            return response.status, payload
        finally:
            conn.close()

    def _request(self, method, params=None):
        request_id = self._next_id
        self._next_id += 1
        body = {"jsonrpc": "2.0", "id": request_id, "method": method}
        if params is not None:
            body["params"] = params
        status, payload = self._post(body)
        if status != 200:
            raise McpError("HTTP %d: %s" % (status, payload.decode("utf-8", "replace")))
        message = _decode(payload)
        if "error" in message:
            raise McpError(json.dumps(message["error"], ensure_ascii=False))
        return message.get("result")

    def initialize(self):
        result = self._request("initialize", {
            "protocolVersion": PROTOCOL_VERSION,
            "capabilities": {},
            "clientInfo": {"name": "mcp_client.py", "version": "1.0"},
        })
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
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--key", default="")
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("list")
    call = sub.add_parser("call")
    call.add_argument("tool")
    call.add_argument("arguments", nargs="?", default="{}")
    args = parser.parse_args(argv)

    client = McpClient(args.port, args.key)
    try:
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
