"""The Kubernetes Job of deploy/ checked without a cluster: by job_manifest_check (unknown
keys, the Indexed-only fields, the pod failure policy, the fit with vantrel-batch), each of
whose checks is shown to catch its fault on a changed copy."""

import copy
import os
import sys
import unittest

try:
    import yaml
except ImportError:  # the interpreter CMake found may lack it; Debian's has python3-yaml
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import job_manifest_check  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
MANIFEST = os.path.join(SOURCE, "deploy", "kubernetes", "vantrel-job.yaml")
EXIT_STATUS = os.path.join(SOURCE, "tools", "batch", "exit_status.h")


def load():
    with open(MANIFEST) as f:
        return list(yaml.safe_load_all(f))


def header():
    with open(EXIT_STATUS) as f:
        return f.read()


def job_of(documents):
    return next(d for d in documents if d and d.get("kind") == "Job")


class ManifestTest(unittest.TestCase):
    def test_the_manifest_passes(self):
        self.assertEqual(job_manifest_check.check_documents(load(), header()), [])

    def test_each_fault_is_caught(self):
        def spec(docs):
            return job_of(docs)["spec"]

        def pod(docs):
            return spec(docs)["template"]["spec"]

        def rules(docs):
            return spec(docs)["podFailurePolicy"]["rules"]

        faults = [
            # name, change, a word of the problem
            ("an unknown key in the Job's spec",
             lambda d: spec(d).update(backofLimitPerIndex=2), "backofLimitPerIndex"),
            ("an unknown key in a container",
             lambda d: pod(d)["containers"][0].update(arg=["x"]), "containers[0].arg"),
            ("an unknown key in a rule",
             lambda d: rules(d)[0].update(onExitCode={}), "onExitCode"),
            ("NonIndexed with backoffLimitPerIndex",
             lambda d: spec(d).update(completionMode="NonIndexed"),
             "backoffLimitPerIndex is taken only by an Indexed Job"),
            ("no completions",
             lambda d: spec(d).pop("completions"), "needs completions"),
            ("completions not the list's mailboxes",
             lambda d: spec(d).update(completions=7), "the account list has 3 mailboxes"),
            ("maxFailedIndexes without backoffLimitPerIndex",
             lambda d: spec(d).pop("backoffLimitPerIndex"),
             "maxFailedIndexes goes with backoffLimitPerIndex"),
            ("pods that restart on failure",
             lambda d: pod(d).update(restartPolicy="OnFailure"),
             "podFailurePolicy needs restartPolicy Never"),
            ("exit codes out of order",
             lambda d: rules(d)[0]["onExitCodes"].update(values=[76, 1, 2, 3]),
             "must be ordered"),
            ("exit code 0 with In",
             lambda d: rules(d)[1]["onExitCodes"].update(values=[0, 4, 75]), "0 cannot go"),
            ("both requirements in one rule",
             lambda d: rules(d)[0].update(onPodConditions=[{"type": "DisruptionTarget"}]),
             "not both"),
            ("an action of another spelling",
             lambda d: rules(d)[0].update(action="Failindex"), "'Failindex' is none"),
            ("needs a person retried",
             lambda d: rules(d)[0]["onExitCodes"].update(values=[1, 2, 3]),
             "'needs a person' must fail its index"),
            ("retry later failed at once",
             lambda d: rules(d)[0]["onExitCodes"].update(values=[1, 2, 3, 75, 76]),
             "'retry later' must be retried"),
            ("another container's name in a rule",
             lambda d: rules(d)[0]["onExitCodes"].update(containerName="main"),
             "names no container"),
            ("--index in every pod",
             lambda d: pod(d)["containers"][0]["args"].extend(["--index", "0"]),
             "JOB_COMPLETION_INDEX"),
            ("the account list off every mount",
             lambda d: pod(d)["containers"][0]["volumeMounts"].pop(0), "on no mounted volume"),
        ]
        for name, change, word in faults:
            with self.subTest(name):
                documents = load()
                change(documents)
                problems = job_manifest_check.check_documents(copy.deepcopy(documents),
                                                              header())
                self.assertTrue(any(word in p for p in problems), problems)

    def test_the_exit_statuses_are_the_programs(self):
        statuses = job_manifest_check.exit_statuses(header())
        self.assertEqual((statuses["kExitRetryLater"], statuses["kExitNeedsPerson"]), (75, 76))


if __name__ == "__main__":
    unittest.main()
