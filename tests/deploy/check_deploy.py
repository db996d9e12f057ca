#!/usr/bin/python3
"""The shipped deployment files against what the server really accepts.

   check_deploy.py SERVER DEPLOY_DIR ENV_FILE UNIT_FILE

Every YAML file parses and passes yamllint; Kubernetes objects of the core API pass the Kubernetes
models' schema (python3-kubernetes), the compose file `docker-compose config`; the operator's
kinds are held to the fields they have. Every server command line (the Fleet's, each compose
server's, the packaged options file's) names only options of `SERVER --help`, and its ports,
addresses, password and drain time agree with the objects around it. Then each is run for real on
loopback (ports moved to free ones): the Redis command of the manifest with Debian's redis-server,
the servers with their own options, until the probe paths the manifests name answer 200."""
import json
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import yaml

server_bin, deploy_dir, env_file, unit_file = sys.argv[1:5]
problems = []
import shutil  # noqa: E402
for tool, package in (("yamllint", "yamllint"), ("docker-compose", "docker-compose"), ("redis-server", "redis-server")):
    if shutil.which(tool) is None:
        sys.exit(f"{tool} is missing: scripts/deps installs the Debian package {package}")
try:
    import kubernetes.client as k8s
except ImportError:
    sys.exit("the Kubernetes models are missing: scripts/deps installs the Debian package python3-kubernetes")


def problem(where, text):
    problems.append(f"{where}: {text}")


# --- what the server accepts -------------------------------------------------------------------
help_text = subprocess.run([server_bin, "--help"], capture_output=True, text=True, check=True).stdout
server_options = set(re.findall(r"^  (?:-\w,)?(--[\w-]+)", help_text, re.M))
default_drain = float(re.search(r"--drain-grace \S*?=([\d.]+)", help_text).group(1))
flag_options = {"--help", "--version"}  # take no value


def parse_args(where, args):
    """Options of a command line as {name: [values]}; unknown options are problems."""
    opts = {}
    i = 0
    while i < len(args):
        a = args[i]
        if not a.startswith("--"):
            problem(where, f"stray argument {a!r}")
            i += 1
            continue
        name, eq, value = a.partition("=")
        if name not in server_options:
            problem(where, f"{name} is not an option of boxbots-server (--help)")
        if not eq and name not in flag_options:
            if i + 1 >= len(args):
                problem(where, f"{name} has no value")
                break
            value = args[i + 1]
            i += 1
        opts.setdefault(name, []).append(value)
        i += 1
    return opts


def one(opts, name, default=None):
    return opts.get(name, [default])[-1]


# --- schema checks ----------------------------------------------------------------------------
yaml_files = sorted(os.path.join(d, f) for d, _, fs in os.walk(deploy_dir) for f in fs if f.endswith((".yaml", ".yml")))
if not yaml_files:
    sys.exit(f"no YAML files under {deploy_dir}")
lint = subprocess.run(["yamllint", "-d", "{extends: default, rules: {line-length: {max: 120}, document-start: disable, "
                       "comments: {min-spaces-from-content: 1}}}", *yaml_files], capture_output=True, text=True)
if lint.returncode != 0:
    problem("yamllint", lint.stdout.strip())

docs = {}  # kind -> [(file, object)]
for path in yaml_files:
    if os.path.basename(path) == "compose.yaml":
        continue
    with open(path, encoding="utf-8") as f:
        for obj in yaml.safe_load_all(f):
            if obj is None:
                continue
            docs.setdefault(obj.get("kind"), []).append((os.path.relpath(path, deploy_dir), obj))


def check_model(where, value, model):
    """`value` against a Kubernetes model class (or a type string of its openapi_types)."""
    if isinstance(model, str):
        if model.startswith("list["):
            if not isinstance(value, list):
                return problem(where, f"wants a list, has {type(value).__name__}")
            for i, v in enumerate(value):
                check_model(f"{where}[{i}]", v, model[5:-1])
            return
        if model.startswith("dict("):
            if not isinstance(value, dict):
                return problem(where, f"wants a map, has {type(value).__name__}")
            inner = model[5:-1].split(", ", 1)[1]
            for k, v in value.items():
                check_model(f"{where}.{k}", v, inner)
            return
        simple = {"str": str, "int": int, "bool": bool, "float": (int, float), "object": object, "datetime": str}
        if model in simple:
            if not isinstance(value, simple[model]) or (model == "int" and isinstance(value, bool)):
                problem(where, f"wants {model}, has {value!r}")
            return
        model = getattr(k8s, model)
    if not isinstance(value, dict):
        return problem(where, f"wants a {model.__name__} object, has {value!r}")
    by_json = {v: k for k, v in model.attribute_map.items()}
    for key, v in value.items():
        if key not in by_json:
            problem(where, f"{model.__name__} has no field {key!r}")
            continue
        check_model(f"{where}.{key}", v, model.openapi_types[by_json[key]])
    try:  # required fields: the model's constructor refuses None for them
        model(**{by_json[k]: v for k, v in value.items() if k in by_json}, local_vars_configuration=k8s.Configuration())
    except ValueError as e:
        problem(where, str(e))
    except TypeError:
        pass


core_kinds = {("apps/v1", "Deployment"): "V1Deployment", ("v1", "Service"): "V1Service",
              ("networking.k8s.io/v1", "NetworkPolicy"): "V1NetworkPolicy", ("v1", "Secret"): "V1Secret"}
operator_fields = {  # the operator's kinds: the fields they have, level by level
    "Fleet": {"spec": {"replicas", "scheduling", "strategy", "template", "allocationOverflow", "priorities"}},
    "FleetAutoscaler": {"spec": {"fleetName", "policy", "sync"}},
}
gameserver_fields = {"container", "ports", "health", "scheduling", "sdkServer", "template", "players", "eviction"}
port_fields = {"name", "portPolicy", "container", "containerPort", "hostPort", "protocol", "range"}
for kind, objs in docs.items():
    for path, obj in objs:
        where = f"{path}: {kind} {obj.get('metadata', {}).get('name')}"
        key = (obj.get("apiVersion"), kind)
        if key in core_kinds:
            check_model(where, obj, core_kinds[key])
        elif kind in operator_fields:
            for k in set(obj) - {"apiVersion", "kind", "metadata", "spec"}:
                problem(where, f"unknown field {k}")
            for k in set(obj.get("spec", {})) - operator_fields[kind]["spec"]:
                problem(where, f"unknown field spec.{k}")
            check_model(f"{where}.metadata", obj.get("metadata", {}), "V1ObjectMeta")
        else:
            problem(where, f"unexpected kind {key}")

if "Secret" in docs:
    problem("deploy", "a Secret is shipped: its password would be a built-in one; the README has the command that makes it")

# --- the Kubernetes objects agree with each other and with the server ----------------------------
server_runs = []  # (where, args, env, redis) to run for real below


def container_port(container, ref):
    for p in container.get("ports", []):
        if ref in (p.get("name"), p.get("containerPort")):
            return p.get("containerPort")
    return None


def shell_words(script, env):
    """The words of an `exec PROGRAM ARGS` shell line with its variables expanded from env."""
    expanded = re.sub(r"\$\{?(\w+)\}?", lambda m: env.get(m.group(1), ""), script)
    words = shlex.split(expanded)
    if words[:1] == ["exec"]:
        words = words[1:]
    return words


secret_ref = lambda c, var: next((e["valueFrom"]["secretKeyRef"] for e in c.get("env", [])
                                  if e.get("name") == var and "secretKeyRef" in e.get("valueFrom", {})), None)

redis_k8s = None
for path, dep in docs.get("Deployment", []):
    for c in dep["spec"]["template"]["spec"]["containers"]:
        if "redis-server" in " ".join(c.get("command", []) + c.get("args", [])):
            redis_k8s = (path, dep, c)
services = {o["metadata"]["name"]: o for _, o in docs.get("Service", [])}

fleets = {o["metadata"]["name"]: (p, o) for p, o in docs.get("Fleet", [])}
if not fleets:
    problem("deploy", "no Fleet")
for path, fa in docs.get("FleetAutoscaler", []):
    where = f"{path}: FleetAutoscaler {fa['metadata']['name']}"
    spec = fa["spec"]
    if spec.get("fleetName") not in fleets:
        problem(where, f"scales {spec.get('fleetName')!r}, which no Fleet is")
        continue
    buf = spec.get("policy", {}).get("buffer", {})
    replicas = fleets[spec["fleetName"]][1]["spec"].get("replicas", 0)
    if not buf.get("minReplicas", 0) <= replicas <= buf.get("maxReplicas", 0):
        problem(where, f"the Fleet's {replicas} replicas are outside {buf.get('minReplicas')}..{buf.get('maxReplicas')}")

for name, (path, fleet) in fleets.items():
    where = f"{path}: Fleet {name}"
    gs = fleet["spec"]["template"]["spec"]
    for k in set(gs) - gameserver_fields:
        problem(where, f"the game server template has no field {k}")
    pod = gs["template"]
    check_model(f"{where}.spec.template.spec.template", pod, "V1PodTemplateSpec")
    c = next((c for c in pod["spec"]["containers"] if c["name"] == gs.get("container")), None)
    if c is None:
        problem(where, f"no container named {gs.get('container')!r}")
        continue
    for p in gs.get("ports", []):
        for k in set(p) - port_fields:
            problem(where, f"port {p.get('name')} has no field {k}")
    gsport = {p["name"]: p for p in gs.get("ports", [])}
    script = (c.get("command", []) + c.get("args", []))
    if script[:2] != ["/bin/sh", "-c"] or len(script) != 3:
        problem(where, "the server is not started by one /bin/sh -c line")
        continue
    env = {"NODE_ADDRESS": "127.0.0.1", "BOXBOTS_REDIS_PASSWORD": "secret"}
    words = shell_words(script[2], env)
    if words[:1] != ["boxbots-server"]:
        problem(where, f"starts {words[:1]}, not boxbots-server")
        continue
    opts = parse_args(where, words[1:])
    game, web = gsport.get("game"), gsport.get("web")
    if not game or (game.get("protocol"), str(game.get("containerPort"))) != ("UDP", one(opts, "--port", "5055")):
        problem(where, "the port named game is not UDP on --port")
    if web and (web.get("protocol"), str(web.get("containerPort"))) != ("TCP", one(opts, "--ws-port")):
        problem(where, "the port named web is not TCP on --ws-port")
    if one(opts, "--bind") != "0.0.0.0":
        problem(where, "--bind is not 0.0.0.0: the pod's ports would not reach it")
    public = one(opts, "--public-address", "")
    if game and game.get("portPolicy") == "Static" and not public.endswith(f":{game.get('hostPort')}"):
        problem(where, f"--public-address {public} is not at the game port's host port {game.get('hostPort')}")
    probes = {}
    for probe in ("readinessProbe", "livenessProbe"):
        get = c.get(probe, {}).get("httpGet")
        if not get:
            problem(where, f"no HTTP {probe}")
            continue
        if str(container_port(c, get["port"])) != one(opts, "--metrics-port"):
            problem(where, f"{probe} is not on --metrics-port")
        probes[probe] = get["path"]
    if probes.get("readinessProbe") != "/ready" or probes.get("livenessProbe") != "/live":
        problem(where, f"probes on {probes}, not /ready and /live")
    grace = pod["spec"].get("terminationGracePeriodSeconds", 30)
    drain = float(one(opts, "--drain-grace", default_drain))
    if not grace > drain:
        problem(where, f"terminationGracePeriodSeconds {grace} does not exceed --drain-grace {drain}")
    url = re.match(r"redis://(?:[^@]*@)?([\w.-]+):(\d+)$", one(opts, "--directory", ""))
    if not url:
        problem(where, "no --directory redis://HOST:PORT")
        continue
    svc = services.get(url.group(1))
    if svc is None or not redis_k8s:
        problem(where, f"--directory names {url.group(1)}, which no Service of a Redis Deployment is")
        continue
    sport = next((p for p in svc["spec"]["ports"] if str(p["port"]) == url.group(2)), None)
    rpath, rdep, rc = redis_k8s
    if sport is None or container_port(rc, sport.get("targetPort", sport["port"])) is None:
        problem(where, f"Service {url.group(1)} does not lead port {url.group(2)} to the Redis container")
    if not svc["spec"].get("selector", {}).items() <= rdep["spec"]["template"]["metadata"]["labels"].items():
        problem(where, f"Service {url.group(1)} selects no Redis pod")
    if secret_ref(c, "BOXBOTS_REDIS_PASSWORD") != secret_ref(rc, "REDIS_PASSWORD") or not secret_ref(rc, "REDIS_PASSWORD"):
        problem(where, "the server's and Redis's passwords come from different Secrets (or none)")
    redis_script = (rc.get("command", []) + rc.get("args", []))
    server_runs.append((where, words[1:], {"BOXBOTS_REDIS_PASSWORD": "secret"},
                        {"script": redis_script[2], "env": {"REDIS_PASSWORD": "secret"},
                         "port": container_port(rc, sport.get("targetPort"))}, probes))

# --- compose -----------------------------------------------------------------------------------
compose_path = os.path.join(deploy_dir, "compose.yaml")
rendered = subprocess.run(["docker-compose", "-f", compose_path, "config"], capture_output=True, text=True,
                          env={**os.environ, "BOXBOTS_HOST": "127.0.0.1"})
if rendered.returncode != 0:
    problem("compose.yaml", "docker-compose config: " + rendered.stderr.strip())
else:
    compose = yaml.safe_load(rendered.stdout)
    unescape = lambda s: s.replace("$$", "$")
    redis_svc = {n: s for n, s in compose["services"].items() if "redis" in s.get("image", "")}
    secrets = compose.get("secrets", {})

    def published(svc, target, proto):
        for p in svc.get("ports", []):
            if isinstance(p, str):
                m = re.match(r"(?:([\d.]+):)?(\d+):(\d+)(?:/(\w+))?$", p)
                p = {"host_ip": m.group(1), "published": int(m.group(2)), "target": int(m.group(3)),
                     "protocol": m.group(4) or "tcp"}
            if str(p["target"]) == str(target) and p.get("protocol", "tcp") == proto:
                return p
        return None

    group = []
    for name, svc in compose["services"].items():
        if name in redis_svc:
            continue
        where = f"compose.yaml: {name}"
        if not svc.get("image", "").startswith("boxbots-server"):
            problem(where, f"image {svc.get('image')} is not the server's")
            continue
        args = [unescape(str(a)) for a in svc.get("command", [])]
        opts = parse_args(where, args)
        port = published(svc, one(opts, "--port", "5055"), "udp")
        if not port:
            problem(where, "--port is not published over UDP")
        elif not one(opts, "--public-address", "").endswith(f":{port['published']}"):
            problem(where, f"--public-address {one(opts, '--public-address')} is not at the published port {port['published']}")
        for opt in ("--ws-port", "--metrics-port"):
            if opt in opts and not published(svc, one(opts, opt), "tcp"):
                problem(where, f"{opt} is not published over TCP")
        metrics = published(svc, one(opts, "--metrics-port"), "tcp") if "--metrics-port" in opts else None
        if metrics and metrics.get("host_ip") != "127.0.0.1":
            problem(where, "the metrics port is published beyond 127.0.0.1")
        grace = svc.get("stop_grace_period", "10s")
        seconds = float(grace[:-1]) * (60 if grace.endswith("m") else 1)
        if svc.get("stop_signal", "SIGTERM") != "SIGTERM" or not seconds > float(one(opts, "--drain-grace", default_drain)):
            problem(where, f"stop_grace_period {grace} does not exceed --drain-grace")
        url = re.match(r"redis://(?:[^@]*@)?([\w.-]+):(\d+)$", one(opts, "--directory", ""))
        if not url or url.group(1) not in redis_svc:
            problem(where, "--directory names no Redis service of the file")
            continue
        pw = one(opts, "--directory-password-file")
        if not pw or not any(f"/run/secrets/{s['source']}" == pw for s in svc.get("secrets", [])):
            problem(where, "--directory-password-file is not one of its secrets")
        group.append((where, args, {}, pw))
    for rname, rsvc in redis_svc.items():
        script = [unescape(str(a)) for a in rsvc.get("entrypoint", []) + rsvc.get("command", [])]
        m = re.search(r"--port (\d+)", script[-1])
        if not group or not m:
            problem("compose.yaml", f"{rname}: no --port, or no server uses it")
            continue
        server_runs.append(("compose.yaml", None, group, {"script": script[2], "env": {}, "port": int(m.group(1)),
                                                           "secret_files": [s["source"] for s in rsvc.get("secrets", [])]},
                            {"readinessProbe": "/ready", "livenessProbe": "/live"}))

# --- the packaged service: options file and unit ---------------------------------------------------
env_text = open(env_file, encoding="utf-8").read()
m = re.search(r'^BOXBOTS_SERVER_OPTS="([^"]*)"', env_text, re.M)
unit = open(unit_file, encoding="utf-8").read()
if not m:
    problem(env_file, "no BOXBOTS_SERVER_OPTS")
else:
    opts = parse_args(env_file, m.group(1).split())
    stop = re.search(r"^TimeoutStopSec=(\d+)", unit, re.M)
    if not stop or not float(stop.group(1)) > float(one(opts, "--drain-grace", default_drain)):
        problem(unit_file, "TimeoutStopSec does not exceed --drain-grace")
    if "$BOXBOTS_SERVER_OPTS" not in unit or f"EnvironmentFile=" not in unit:
        problem(unit_file, "the unit does not start the server with the options file's BOXBOTS_SERVER_OPTS")
    server_runs.append((env_file, m.group(1).split(), {}, None, {}))


# --- run them ----------------------------------------------------------------------------------
def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def moved(args, ports, redis_port):
    """The command line on loopback: its ports moved to free ones, its directory to the test's Redis."""
    out = []
    for a in args:  # --opt=value as two words
        out += a.split("=", 1) if a.startswith("--") and "=" in a else [a]
    if "--bind" not in out:
        out += ["--bind", "0.0.0.0"]
    for i, a in enumerate(out[:-1]):
        if a in ("--port", "--ws-port", "--metrics-port"):
            ports[a] = free_port(socket.SOCK_DGRAM if a == "--port" else socket.SOCK_STREAM)
            out[i + 1] = str(ports[a])
        elif a == "--bind":
            out[i + 1] = "127.0.0.1"
        elif a == "--directory":
            out[i + 1] = re.sub(r"[\w.-]+:\d+$", f"127.0.0.1:{redis_port}", out[i + 1])
    for i, a in enumerate(out[:-1]):
        if a == "--public-address":
            out[i + 1] = f"127.0.0.1:{ports.get('--port', 5055)}"
    return out


def http_status(port, path):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=1) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code
    except OSError:
        return None


procs = []


def start(cmd, env, log):
    p = subprocess.Popen(cmd, env={**os.environ, **env}, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    procs.append(p)
    return p


work = tempfile.mkdtemp(prefix="boxbots-deploy-")
try:
    for n, (where, args, env, redis, probes) in enumerate(server_runs):
        redis_port = free_port()
        group = env if isinstance(env, list) else [(where, args, env, None)]
        if redis:
            script = redis["script"].replace(f"--port {redis['port']}", f"--port {redis_port}")
            for s in redis.get("secret_files", []):
                with open(f"{work}/{s}", "w") as f:
                    f.write("secret\n")
                script = script.replace(f"/run/secrets/{s}", f"{work}/{s}")
                for g in group:
                    if g[3]:
                        g[1][g[1].index(g[3])] = f"{work}/{s}"
            start(["/bin/sh", "-c", script], redis["env"], open(f"{work}/redis{n}.log", "w"))
        servers = []
        for k, (w, a, e, _) in enumerate(group):
            ports = {}
            cmd = [server_bin] + moved(a, ports, redis_port)
            log = f"{work}/server{n}-{k}.log"
            servers.append((w, start(cmd, e, open(log, "w")), ports, log))
        deadline = time.time() + 15
        for w, p, ports, log in servers:
            ok = False
            while time.time() < deadline and p.poll() is None:
                text = open(log).read()
                if "--metrics-port" in ports:
                    ok = all(http_status(ports["--metrics-port"], path) == 200 for path in probes.values())
                else:
                    ok = "listening on" in text
                if ok:
                    break
                time.sleep(0.2)
            if not ok:
                problem(w, f"run on loopback did not become ready ({' '.join(probes.values()) or 'listening'}):\n"
                           + open(log).read()[-1500:])
            p.send_signal(signal.SIGTERM)
            try:
                if p.wait(timeout=10) != 0:
                    problem(w, f"exited with {p.returncode} on SIGTERM")
            except subprocess.TimeoutExpired:
                problem(w, "did not stop on SIGTERM with no player connected")
        for p in procs:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(timeout=5)
finally:
    for p in procs:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)

for p in problems:
    print(p)
if problems:
    sys.exit(1)
print(f"{len(yaml_files)} YAML files, {sum(len(v) for v in docs.values())} objects and "
      f"{len(server_runs)} server set-ups checked and run")
