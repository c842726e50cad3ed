"""Checks a Kubernetes Indexed Job manifest where no cluster runs: every key known (against a
small schema of the fields batch/v1 Job has, kept here), the fields that only an Indexed Job
takes, the pod failure policy's rules as the API server validates them, and that the Job
fits the program it runs (its exit statuses, its account list, its mounts)."""

import re

ANY = "any"  # a value not looked into (a map of labels, a quantity, a string)

# The fields of the types the manifest uses, as the API has them (batch/v1, core/v1); a
# field's value is another table, ANY, or a list of one table.
OBJECT_META = {"name": ANY, "namespace": ANY, "labels": ANY, "annotations": ANY,
               "generateName": ANY}
EXIT_CODES = {"containerName": ANY, "operator": ANY, "values": ANY}
POD_CONDITION = {"type": ANY, "status": ANY}
RULE = {"action": ANY, "onExitCodes": EXIT_CODES, "onPodConditions": [POD_CONDITION]}
ENV_VAR = {"name": ANY, "value": ANY, "valueFrom": ANY}
MOUNT = {"name": ANY, "mountPath": ANY, "readOnly": ANY, "subPath": ANY, "subPathExpr": ANY,
         "mountPropagation": ANY, "recursiveReadOnly": ANY}
CONTAINER_SECURITY = {"allowPrivilegeEscalation": ANY, "readOnlyRootFilesystem": ANY,
                      "capabilities": {"add": ANY, "drop": ANY}, "runAsUser": ANY,
                      "runAsGroup": ANY, "runAsNonRoot": ANY, "privileged": ANY,
                      "seccompProfile": ANY}
CONTAINER = {"name": ANY, "image": ANY, "imagePullPolicy": ANY, "command": ANY, "args": ANY,
             "env": [ENV_VAR], "envFrom": ANY, "workingDir": ANY, "volumeMounts": [MOUNT],
             "resources": {"requests": ANY, "limits": ANY, "claims": ANY},
             "securityContext": CONTAINER_SECURITY}
VOLUME = {"name": ANY, "configMap": {"name": ANY, "items": ANY, "defaultMode": ANY,
                                     "optional": ANY},
          "secret": {"secretName": ANY, "items": ANY, "defaultMode": ANY, "optional": ANY},
          "persistentVolumeClaim": {"claimName": ANY, "readOnly": ANY},
          "emptyDir": {"medium": ANY, "sizeLimit": ANY}}
POD_SECURITY = {"runAsUser": ANY, "runAsGroup": ANY, "fsGroup": ANY, "runAsNonRoot": ANY,
                "supplementalGroups": ANY, "seccompProfile": ANY}
POD_SPEC = {"restartPolicy": ANY, "containers": [CONTAINER], "initContainers": [CONTAINER],
            "volumes": [VOLUME], "securityContext": POD_SECURITY, "serviceAccountName": ANY,
            "nodeSelector": ANY, "tolerations": ANY, "affinity": ANY,
            "imagePullSecrets": ANY, "terminationGracePeriodSeconds": ANY,
            "activeDeadlineSeconds": ANY, "priorityClassName": ANY}
JOB_SPEC = {"completionMode": ANY, "completions": ANY, "parallelism": ANY,
            "backoffLimit": ANY, "backoffLimitPerIndex": ANY, "maxFailedIndexes": ANY,
            "podFailurePolicy": {"rules": [RULE]}, "activeDeadlineSeconds": ANY,
            "ttlSecondsAfterFinished": ANY, "suspend": ANY, "podReplacementPolicy": ANY,
            "successPolicy": ANY, "managedBy": ANY, "manualSelector": ANY, "selector": ANY,
            "template": {"metadata": OBJECT_META, "spec": POD_SPEC}}
JOB = {"apiVersion": ANY, "kind": ANY, "metadata": OBJECT_META, "spec": JOB_SPEC}
CONFIG_MAP = {"apiVersion": ANY, "kind": ANY, "metadata": OBJECT_META, "data": ANY,
              "binaryData": ANY, "immutable": ANY}
CLAIM = {"apiVersion": ANY, "kind": ANY, "metadata": OBJECT_META,
         "spec": {"accessModes": ANY, "resources": {"requests": ANY, "limits": ANY},
                  "storageClassName": ANY, "volumeMode": ANY, "selector": ANY}}
SCHEMAS = {("batch/v1", "Job"): JOB, ("v1", "ConfigMap"): CONFIG_MAP,
           ("v1", "PersistentVolumeClaim"): CLAIM}

ACTIONS = {"FailJob", "FailIndex", "Ignore", "Count"}


def unknown_keys(value, schema, path):
    if schema is ANY:
        return []
    if isinstance(schema, list):
        if not isinstance(value, list):
            return [f"{path}: a list expected"]
        return [p for i, item in enumerate(value)
                for p in unknown_keys(item, schema[0], f"{path}[{i}]")]
    if not isinstance(value, dict):
        return [f"{path}: an object expected"]
    problems = [f"{path}.{key}: no such field" for key in value if key not in schema]
    for key, item in value.items():
        if key in schema:
            problems += unknown_keys(item, schema[key], f"{path}.{key}")
    return problems


def mailboxes(account_list):
    """The account list's mailboxes as vantrel-batch counts them."""
    return [line.strip() for line in account_list.splitlines()
            if line.strip() and not line.strip().startswith("#")]


def exit_statuses(header_text):
    return {name: int(value) for name, value in
            re.findall(r"constexpr int (kExit\w+) = (\d+);", header_text)}


def check_job(job, config_maps, statuses):
    """The problems of one Job, as sentences."""
    problems = []
    spec = job.get("spec", {})
    pod = spec.get("template", {}).get("spec", {})
    containers = pod.get("containers", [])
    indexed = spec.get("completionMode", "NonIndexed") == "Indexed"
    if spec.get("completionMode", "NonIndexed") not in ("Indexed", "NonIndexed"):
        problems.append("completionMode must be Indexed or NonIndexed")
    if not indexed:
        problems.append("completionMode must be Indexed: one index per account-list line")
        for field in ("backoffLimitPerIndex", "maxFailedIndexes"):
            if field in spec:
                problems.append(f"{field} is taken only by an Indexed Job")
    completions = spec.get("completions")
    if indexed and not (isinstance(completions, int) and completions >= 1):
        problems.append("an Indexed Job needs completions, a whole number of at least 1")
    if "maxFailedIndexes" in spec:
        if "backoffLimitPerIndex" not in spec:
            problems.append("maxFailedIndexes goes with backoffLimitPerIndex")
        if isinstance(completions, int) and spec["maxFailedIndexes"] > completions:
            problems.append("maxFailedIndexes is more than completions")
    if isinstance(completions, int) and spec.get("parallelism", 1) > completions:
        problems.append("parallelism is more than completions")
    restart = pod.get("restartPolicy")
    if restart not in ("Never", "OnFailure"):
        problems.append("a Job's pods restart Never or OnFailure")
    if "backoffLimitPerIndex" in spec and restart != "Never":
        problems.append("backoffLimitPerIndex needs restartPolicy Never")
    rules = spec.get("podFailurePolicy", {}).get("rules", [])
    if "podFailurePolicy" in spec and restart != "Never":
        problems.append("podFailurePolicy needs restartPolicy Never")
    names = {c.get("name") for c in containers}
    by_action = {}
    for i, rule in enumerate(rules):
        where = f"podFailurePolicy.rules[{i}]"
        action = rule.get("action")
        if action not in ACTIONS:
            problems.append(f"{where}.action {action!r} is none of {sorted(ACTIONS)}")
        if action == "FailIndex" and "backoffLimitPerIndex" not in spec:
            problems.append(f"{where}: FailIndex needs backoffLimitPerIndex")
        if ("onExitCodes" in rule) == ("onPodConditions" in rule):
            problems.append(f"{where}: one of onExitCodes and onPodConditions, not both")
        codes = rule.get("onExitCodes")
        if codes is None:
            continue
        values = codes.get("values", [])
        if codes.get("operator") not in ("In", "NotIn"):
            problems.append(f"{where}.onExitCodes.operator must be In or NotIn")
        if not values or len(values) > 255:
            problems.append(f"{where}.onExitCodes.values: 1 to 255 values")
        if any(not isinstance(v, int) or v < 0 or v > 255 for v in values):
            problems.append(f"{where}.onExitCodes.values: exit codes are 0 to 255")
        if codes.get("operator") == "In" and 0 in values:
            problems.append(f"{where}.onExitCodes.values: 0 cannot go with In")
        if values != sorted(set(values)):
            problems.append(f"{where}.onExitCodes.values must be ordered, without repeats")
        if "containerName" in codes and codes["containerName"] not in names:
            problems.append(f"{where}.onExitCodes.containerName names no container")
        if codes.get("operator") == "In":
            for v in values:
                by_action.setdefault(v, []).append(action)
    # The program's own statuses: a person's is failed at once, a passing fault retried.
    if by_action.get(statuses["kExitNeedsPerson"], [None])[0] != "FailIndex":
        problems.append("the exit status 'needs a person' must fail its index (FailIndex)")
    if by_action.get(statuses["kExitRetryLater"], [None])[0] not in ("Count", "Ignore"):
        problems.append("the exit status 'retry later' must be retried (Count or Ignore)")
    if by_action.get(statuses["kExitUsage"], [None])[0] != "FailIndex":
        problems.append("a usage error would only fail again: FailIndex")
    for v, actions in by_action.items():
        if len(set(actions)) > 1:
            problems.append(f"the exit code {v} is in rules of different actions")
    problems += check_program(spec, pod, containers, config_maps)
    return problems


def check_program(spec, pod, containers, config_maps):
    problems = []
    volumes = {v.get("name"): v for v in pod.get("volumes", [])}
    for container in containers:
        args = container.get("args", [])
        mounts = container.get("volumeMounts", [])
        for m in mounts:
            if m.get("name") not in volumes:
                problems.append(f"the mount {m.get('mountPath')} names no volume")

        def mount_of(path):
            best = None
            for m in mounts:
                root = m.get("mountPath", "").rstrip("/") + "/"
                if (path + "/").startswith(root) and (best is None or len(root) > len(best[0])):
                    best = (root, m)
            return best

        def value_of(option):
            return args[args.index(option) + 1] if option in args[:-1] else None

        accounts = value_of("--accounts")
        if accounts is None:
            problems.append("the container runs no --accounts FILE")
            continue
        if "--index" in args:
            problems.append("--index would run the same line in every pod: leave it to "
                            "JOB_COMPLETION_INDEX")
        found = mount_of(accounts)
        if found is None:
            problems.append(f"--accounts {accounts} is on no mounted volume")
            continue
        root, mount = found
        source = volumes.get(mount.get("name"), {}).get("configMap")
        if source is not None:
            data = config_maps.get(source.get("name"), {}).get("data", {})
            key = accounts[len(root):]
            if key not in data:
                problems.append(f"the ConfigMap {source.get('name')} has no {key}")
            elif spec.get("completions") != len(mailboxes(data[key])):
                problems.append(f"completions is {spec.get('completions')}, the account "
                                f"list has {len(mailboxes(data[key]))} mailboxes")
        report = value_of("--report-json")
        if report is None or mount_of(report) is None:
            problems.append("--report-json must name a folder on a mounted volume")
        if any("password" in a.lower() and "=" in a for a in args):
            problems.append("a password in the arguments")
    return problems


def check_documents(documents, exit_status_header):
    """All the problems of a manifest's documents, as sentences."""
    statuses = exit_statuses(exit_status_header)
    problems = []
    config_maps = {}
    jobs = []
    for i, doc in enumerate(documents):
        if doc is None:
            continue
        key = (doc.get("apiVersion"), doc.get("kind"))
        schema = SCHEMAS.get(key)
        if schema is None:
            problems.append(f"document {i}: {key} is not a kind this check knows")
            continue
        problems += unknown_keys(doc, schema, f"{doc.get('kind')}")
        if key == ("v1", "ConfigMap"):
            config_maps[doc.get("metadata", {}).get("name")] = doc
        if key == ("batch/v1", "Job"):
            jobs.append(doc)
    if not jobs:
        problems.append("no Job in the manifest")
    for job in jobs:
        problems += check_job(job, config_maps, statuses)
    return problems
