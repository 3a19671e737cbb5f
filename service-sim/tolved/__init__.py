"""A local stand-in for the background service: the HTTP catalogue, the agent socket and the
room socket, with scripted agents, for development and end-to-end tests."""

__version__ = "0.1.0"
SERVICE_NAME = "tolved"
